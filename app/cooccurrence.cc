// Co-occurrence matrix preparation: the diagonal of coocc.dbf set to 0 on
// disk, then the whole matrix dumped as comma-separated rows to coocc.txt.
// Without coocc.dbf nothing is opened or written.
#include "app/capture.h"
#include "app/matrix.h"
#include "app/phases.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;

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
  const std::vector<MatrixColumn> columns = matrix_columns(run);
  std::string vline;
  long rows = 0;
  unsigned long long bytes = 0;  // coocc.txt's, written whole
  std::vector<std::vector<std::pair<long, double>>> positive(columns.size());
  std::vector<std::pair<int, double>> in_row;
  size_t cells = 0;
  bool cells_kept = true;
  while (!run.db.eof()) {
    in_row.clear();
    matrix_row(run, columns, ',', &vline, cells_kept ? &in_row : nullptr);
    for (const auto& [pos, v] : in_row) positive[pos].emplace_back(run.db.recno(), v);
    cells += in_row.size();
    if (cells_kept && cells > MatrixDump::kMaxCells) {
      cells_kept = false;
      positive = {};
    }
    if (!vline.empty()) vline.pop_back();
    run.out.line(vline);
    ++rows;
    bytes += vline.size() + 1;
    run.db.skip();
  }
  // The empty line leaves a line feed after the last row.
  run.out.line();
  run.out.set_file("");
  run.out.set_capture(false);
  run.db.close_area();
  // The dump for paj.txt (matrix_dump.h): a copy that failed leaves the
  // previous coocc.txt, with its own stamp.
  bool by_field = true;
  for (const MatrixColumn& c : columns) by_field = by_field && c.pos >= 0;
  platform::FileStamp before = platform::file_stamp("coocc.txt");
  run.coocc = MatrixDump();
  run.coocc.table = platform::file_stamp("coocc.dbf");
  output_copy(run, "coocc.txt");
  run.coocc.text = platform::file_stamp("coocc.txt");
  run.coocc.rows = rows;
  run.coocc.errors = platform::errors_raised();
  run.coocc.made = by_field && run.coocc.text.exists && !(run.coocc.text == before) &&
                   run.coocc.text.size == bytes;
  run.coocc.cells_kept = cells_kept;
  run.coocc.positive = std::move(positive);

  // Reopened as the run expects; the next phase closes it unread.
  run.db.select(1);
  run.db.use("coocc");
}

}  // namespace app
