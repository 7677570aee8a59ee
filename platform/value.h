// Value: what a memory variable or a field holds. Texts are raw bytes; dates
// are the platform's day count.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/number.h"

namespace platform {

struct Date {
  long day = 0;
};

// Declared ahead because Array, a vector of Value, appears inside Value's own variant.
struct Value;
using Array = std::vector<Value>;

struct Value {
  // Arrays are held by shared_ptr, so copies of a Value share one Array. A default Value holds
  // monostate, which is nil.
  std::variant<std::monostate, Number, std::string, bool, Date, std::shared_ptr<Array>> v;

  Value() = default;
  Value(Number n) : v(n) {}
  Value(std::string s) : v(std::move(s)) {}
  // Without this constructor, a string literal would convert to bool and pick Value(bool), since a
  // built-in conversion wins over the one to std::string.
  Value(const char* s) : v(std::string(s)) {}
  Value(bool b) : v(b) {}
  Value(Date d) : v(d) {}
  Value(std::shared_ptr<Array> a) : v(std::move(a)) {}

  bool is_nil() const { return std::holds_alternative<std::monostate>(v); }
  bool is_number() const { return std::holds_alternative<Number>(v); }
  bool is_text() const { return std::holds_alternative<std::string>(v); }
  bool is_logical() const { return std::holds_alternative<bool>(v); }
  bool is_date() const { return std::holds_alternative<Date>(v); }
  bool is_array() const { return std::holds_alternative<std::shared_ptr<Array>>(v); }

  // Both accessors throw std::bad_variant_access on any other alternative, so test is_number() or
  // is_text() first.
  const Number& number() const { return std::get<Number>(v); }
  const std::string& text() const { return std::get<std::string>(v); }
};

}  // namespace platform
