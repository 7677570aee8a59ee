/*
 * Converts a field's stored bytes to a Value and back, by the field's type letter: N and F hold
 * numbers, L logicals, and any other letter text. Encoding reports type mismatches and overflows
 * through raise(), which returns only when the user ignores the error, so the code after each
 * raise gives what is stored in that case. encode_number_into writes numbers straight into a
 * buffer and returns false to leave every other case to encode_field.
 */
#include "platform/field_codec.h"

#include <cstdint>

#include "platform/errors.h"
#include "platform/number.h"
#include "platform/text.h"

namespace platform {

double read_numeric(std::string_view s) {
  size_t i = leading_blanks(s);
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  // Up to 15 digits the whole part is an exact integer, the same in 64
  // bits as in a double; beyond them it goes on in the double.
  uint64_t digits = 0;
  size_t first = i;
  while (i < s.size() && i - first < 15 && s[i] >= '0' && s[i] <= '9') digits = digits * 10 + (s[i++] - '0');
  double whole = static_cast<double>(digits);
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole = whole * 10 + (s[i++] - '0');
  double frac = 0, d = 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      frac = frac * 10 + (s[i++] - '0');
      d *= 0.1;
    }
  }
  // For "1.96": whole is 1, frac is 96 and d is 0.1 times 0.1, and 1 + 96 * d gives
  // 1.9600000000000002 rather than the nearest double to 1.96.
  double v = whole + frac * d;
  return neg ? -v : v;
}

Value decode_field(const FieldDef& f, std::string_view raw, bool eof) {
  // At end of file every type reads as if blank: 0 for numbers, false for logicals, and the
  // field's length in blanks for text.
  if (eof) raw = std::string_view();
  switch (f.type) {
    case 'N':
    case 'F':
      return Value(Number(raw.empty() ? 0.0 : read_numeric(raw), f.dec, f.len));
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default:
      if (eof) return Value(std::string(f.len, ' '));
      return Value(std::string(raw));
  }
}

std::string FieldName::text() const { return alias + "." + lower(f.name); }

std::optional<std::string> encode_field(const FieldDef& f, const Value& v, const FieldName& where) {
  switch (f.type) {
    case 'N':
    case 'F': {
      if (!v.is_number()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      std::string s = str(v.number(), f.len, f.dec);
      // A '*' anywhere in the formatted text is taken as a value too wide for the field.
      if (s.find('*') != std::string::npos) {
        raise(kFieldOverflow, "numeric overflow", where.text());
        return std::string(f.len, ' ');  // ignored: the field is left blank
      }
      return s;
    }
    case 'L':
      if (!v.is_logical()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      return std::string(std::get<bool>(v.v) ? "T" : "F");
    default: {
      if (!v.is_text()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      std::string s = v.text();
      if (static_cast<int>(s.size()) > f.len) {
        // Only non-blank characters past the field's length count as overflow, so "abcd   " in a
        // 4-wide field is cut without a box.
        if (s.find_first_not_of(' ', f.len) != std::string::npos) {
          raise(kFieldOverflow, "character overflow", where.text());
        }
        s.resize(f.len);  // ignored, or only blanks lost: stored cut
      }
      s.resize(f.len, ' ');
      return s;
    }
  }
}

bool encode_number_into(const FieldDef& f, double v, char* out) {
  // Declines a non-numeric field or one wider than kFastNumberWidth; otherwise str_into's own
  // result decides.
  return (f.type == 'N' || f.type == 'F') && f.len <= kFastNumberWidth && str_into(v, f.len, f.dec, out);
}

bool encode_number_into(const FieldDef& f, const Value& v, char* out) {
  return v.is_number() && encode_number_into(f, v.number().v, out);
}

}  // namespace platform
