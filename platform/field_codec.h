// The field codec: a field's stored bytes to a Value and a Value to the
// bytes it is stored as. It knows field definitions only, not tables or
// work areas, so the engine, the appends and the tests share one rule.
//
// Reading: a numeric field is its integer part plus its fraction digits
// taken as one whole number, times 0.1 once per digit (1.960 reads as
// 1.9600000000000002, exactly as the run's stored expressions read it);
// blank reads 0. A logical field is true for T, t, Y, y.
// Writing: a number is rounded to the field's decimals and right-aligned; a
// text is padded with blanks or cut. Overflows and type mismatches go
// through the error box (errors.h) and say what is stored when ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dbf.h"
#include "platform/value.h"

namespace platform {

// A numeric field's text read back by the digit rule above.
double read_numeric(std::string_view s);

// The value of field f stored as raw; at end of file (eof) the field reads
// blank.
Value decode_field(const FieldDef& f, std::string_view raw, bool eof);

// "table.field" as an error names a field; built only when one is raised.
struct FieldName {
  const std::string& alias;
  const FieldDef& f;
  std::string text() const;
};

// The bytes v is stored as in field f; nullopt when the write must not
// happen (a type mismatch). A number too wide raises 205 and, ignored, is
// stored blank; a text too long but for trailing blanks raises 205 and,
// ignored, is stored cut.
std::optional<std::string> encode_field(const FieldDef& f, const Value& v, const FieldName& where);

// The bytes encode_field stores for a number in a numeric field, written
// into out (f.len bytes, at most kFastNumberWidth) without building a text,
// where the common form applies (str_into, number.h). False where it does
// not: a value too wide, a field too wide, a type that is not a number's.
// encode_field is then the rule, its error boxes included.
constexpr int kFastNumberWidth = 255;
bool encode_number_into(const FieldDef& f, double v, char* out);
bool encode_number_into(const FieldDef& f, const Value& v, char* out);

}  // namespace platform
