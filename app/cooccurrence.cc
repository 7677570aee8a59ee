// Co-occurrence matrix preparation: the diagonal of coocc.dbf set to 0 on
// disk, then the whole matrix dumped as comma-separated rows to coocc.txt.
// Without coocc.dbf nothing is opened or written.
#include "app/cooccurrence.h"

#include "app/capture.h"
#include "app/phases.h"
#include "platform/files.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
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

void prepare_cooccurrence(Run& run) {
  if (!platform::file_exists("coocc.dbf")) return;
  run.db.select(1);
  run.db.use("coocc");

  // Bounded by the records, not the fields: a record past the last field
  // finds the empty name, and the write to it raises 306.
  for (int h = 1; !run.db.eof(); ++h) {
    std::string h1 = run.db.field_name(h);
    run.db.put(h1, Value(Number(0)));
    run.db.skip();
  }

  run.db.go_top();
  open_capture(run);
  const std::vector<std::string> names = field_names(run);
  while (!run.db.eof()) {
    std::string vline = matrix_row(run, names, ",");
    if (!vline.empty()) vline.pop_back();
    run.out.line(vline);
    run.db.skip();
  }
  // The empty line leaves a line feed after the last row.
  run.out.line();
  run.out.set_file("");
  run.out.set_capture(false);
  run.db.close_area();
  output_copy(run, "coocc.txt");

  // Reopened as the run expects; the next phase closes it unread.
  run.db.select(1);
  run.db.use("coocc");
}

}  // namespace app
