// Memory variables: named global values, created on first assignment. Names
// are compared without regard to case and only their first 10 characters
// count. Reading an undefined one raises error 307.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/value.h"

namespace platform {

class MemVars {
 public:
  static std::string key(const std::string& name);  // trimmed, lower case, 10 chars

  void set(const std::string& name, Value v);
  bool has(const std::string& name) const;
  // Raises 307 when undefined; an ignored error reads as nil.
  Value get(const std::string& name) const;
  Number num(const std::string& name) const;      // a non-number reads as 0
  std::string text(const std::string& name) const;  // a non-text reads as ""
  void clear();
  // Moves on every set and clear, and only then: a reader that keeps a
  // value it read knows it is still what it would read while this stands
  // where it stood. Unique over the process, so a copy cannot pass for
  // the variables it was copied from once either has changed.
  uint64_t changes() const { return changes_; }

 private:
  std::map<std::string, Value> vars_;
  uint64_t changes_ = 0;
};

}  // namespace platform
