// Memory variables: names compared without regard to case, only
// their first 10 characters counting.
#include "platform/memvars.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace platform {

namespace {
constexpr size_t kNameLength = 10;
uint64_t last_change = 0;
}  // namespace

std::string MemVars::key(const std::string& name) {
  return lower(alltrim(name)).substr(0, kNameLength);
}

namespace {

// Whether key(name) is name itself: the run's own names mostly are, and
// are then looked up without making the key.
bool is_key(const std::string& name) {
  if (name.empty() || name.size() > kNameLength || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

}  // namespace

void MemVars::set(const std::string& name, Value v) {
  vars_[is_key(name) ? name : key(name)] = std::move(v);
  changes_ = ++last_change;
}

bool MemVars::has(const std::string& name) const { return vars_.count(is_key(name) ? name : key(name)) != 0; }

Value MemVars::get(const std::string& name) const {
  auto it = vars_.find(is_key(name) ? name : key(name));
  if (it != vars_.end()) return it->second;
  raise(kUndefinedVariable, "undefined variable", name);
  return Value();  // the error was ignored
}

Number MemVars::num(const std::string& name) const {
  Value v = get(name);
  return v.is_number() ? v.number() : Number(0.0);
}

std::string MemVars::text(const std::string& name) const {
  Value v = get(name);
  return v.is_text() ? v.text() : std::string();
}

void MemVars::clear() {
  vars_.clear();
  changes_ = ++last_change;
}

}  // namespace platform
