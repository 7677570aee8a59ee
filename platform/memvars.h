// Memory variables: named global values, created on first assignment. Names
// are compared without regard to case and only their first 10 characters
// count. Reading an undefined one raises error 307.
#pragma once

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

 private:
  std::map<std::string, Value> vars_;
};

}  // namespace platform
