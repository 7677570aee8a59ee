#include "app/matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/field_codec.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::ltrim;
using platform::trim;
using platform::Value;

namespace {

// A cell as the dump and the Pajek matrix write it: its field's own width and
// decimals, no blanks around. A field that is not numeric gives "".
std::string cell_text(Run& run, const std::string& field) {
  Value v = run.db.get(field);
  return v.is_number() ? platform::alltrim(platform::str(v.number())) : std::string();
}

// The stored text of a numeric field without its leading blanks, when it is
// exactly what printing the value read from it gives: a plain number with
// dec decimals, no sign on a zero, few enough digits that the value read
// back prints the same digits. Else "".
std::string_view printed_as_stored(std::string_view s, int dec, bool* positive) {
  const char* p = s.data();
  const char* end = p + s.size();
  p += platform::leading_blanks(s);  // cells are mostly blanks before a few digits
  const char* text = p;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  bool nonzero = false;
  while (p < end && *p >= '0' && *p <= '9') nonzero |= *p++ != '0';
  long int_digits = p - digits;
  if (int_digits == 0 || (int_digits > 1 && *digits == '0') || dec > 9) return {};
  long frac_digits = 0;
  if (dec > 0) {
    if (p == end || *p != '.') return {};
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++frac_digits) nonzero |= *p != '0';
    if (frac_digits != dec) return {};
  }
  if (p != end || int_digits + frac_digits > 12 || (negative && !nonzero)) return {};
  *positive = nonzero && !negative;
  return std::string_view(text, static_cast<size_t>(end - text));
}

}  // namespace

std::vector<MatrixColumn> matrix_columns(Run& run) {
  std::vector<MatrixColumn> columns;
  for (int c1 = 1; c1 <= run.db.fcount(); ++c1) {
    MatrixColumn c;
    c.name = run.db.field_name(c1);
    c.pos = run.db.field_pos(c.name);
    if (c.pos >= 0) {
      Value v = run.db.get_at(c.pos);
      c.numeric = v.is_number();
      if (c.numeric) c.dec = v.number().dec;
      c.offset = run.db.field_def(c.pos).offset;
      c.len = run.db.field_def(c.pos).len;
    }
    columns.push_back(c);
  }
  return columns;
}

void matrix_row(Run& run, const std::vector<MatrixColumn>& columns, char sep, std::string* line,
                std::vector<std::pair<int, double>>* positive) {
  line->clear();
  std::string_view record = run.db.record_bytes();
  // The cells copied as stored go straight into the line: room for the
  // widest row, the line cut to its length at the end.
  size_t room = columns.size();
  for (const MatrixColumn& c : columns) room += static_cast<size_t>(c.len);
  size_t n = 0;
  for (const MatrixColumn& c : columns) {
    std::string_view stored;
    bool above_zero = false;
    if (c.pos >= 0 && c.numeric && !record.empty()) {
      stored = printed_as_stored(record.substr(c.offset, c.len), c.dec, &above_zero);
    }
    if (!stored.empty()) {
      if (above_zero && positive) positive->emplace_back(c.pos, platform::read_numeric(stored));
      if (line->size() < n + stored.size() + 1) line->resize(std::max(room, n + stored.size() + 1));
      char* to = line->data() + n;
      for (char ch : stored) *to++ = ch;  // a few bytes: no call
      n += stored.size();
    } else {
      std::string text;
      if (c.pos < 0) {
        text = cell_text(run, c.name);
      } else if (c.numeric) {
        platform::Number v = run.db.num_at(c.pos);
        if (v.v > 0 && positive) positive->emplace_back(c.pos, v.v);
        text = platform::alltrim(platform::str(v));
      }
      if (line->size() < n + text.size() + 1) line->resize(std::max(room, n + text.size() + 1));
      std::memcpy(line->data() + n, text.data(), text.size());
      n += text.size();
    }
    (*line)[n++] = sep;
  }
  line->resize(n);
}

std::string column_name(Run& run) { return trim(run.db.text_in(2, "varname")); }

long row_number(const std::string& column) {
  double v = platform::val(ltrim(platform::substr(column, 2))).v;
  return v >= 1 && v <= 2147483647.0 ? static_cast<long>(v) : 0;
}

bool in_matrix(Run& run, long row) {
  platform::AreaScope in(run.db, 1);
  return row >= 1 && row <= run.db.lastrec();
}

}  // namespace app
