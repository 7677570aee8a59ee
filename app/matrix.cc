#include "app/matrix.h"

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

}  // namespace

std::vector<std::string> field_names(Run& run) {
  std::vector<std::string> names;
  for (int c1 = 1; c1 <= run.db.fcount(); ++c1) names.push_back(run.db.field_name(c1));
  return names;
}

std::string matrix_row(Run& run, const std::vector<std::string>& names, const std::string& sep) {
  std::string vline;
  for (const std::string& h : names) {
    vline += cell_text(run, h);
    vline += sep;
  }
  return vline;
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
