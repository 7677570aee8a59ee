// paj.txt: the network file for Pajek. A "*Vertices" section with the places
// that have at least vsize patents and a "*Matrix" section with coocc.dbf.
//
// A vertex is numbered by its place's row in the matrix, found the way
// network.txt finds it, so that vertex i is the place of matrix line i. A
// place without a row gets no vertex line, and a row is written only once:
// Pajek rejects vertex numbers outside the matrix and repeated ones. The
// vertex lines come in ascending number, as in Pajek's own files; geo.dbf's
// order is the geocoder's.
//
// Runs right after write_network and takes the tables as it left them:
// coocc.dbf in area 1, words.dbf in area 2 and geo.dbf in area 3 with the
// relation into words.dbf.
#include <algorithm>
#include <fstream>
#include <map>

#include "app/matrix.h"
#include "app/phases.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::ltrim;
using platform::trim;

namespace {

// paj.txt's matrix lines from coocc.txt under the dump's rule
// (matrix_dump.h), as many as it gives; the count.
long matrix_from_dump(Run& run, std::string* line) {
  const MatrixDump& d = run.coocc;
  if (!d.made || d.rows != run.db.lastrec() || platform::errors_raised() != d.errors ||
      !(platform::file_stamp("coocc.dbf") == d.table) || !(platform::file_stamp("coocc.txt") == d.text)) {
    return 0;
  }
  std::ifstream in("coocc.txt", std::ios::binary);
  long taken = 0;
  while (taken < d.rows && std::getline(in, *line)) {
    platform::check_interrupt();
    std::replace(line->begin(), line->end(), ',', ' ');
    *line += ' ';
    run.out.line(*line);
    ++taken;
  }
  return taken;
}

}  // namespace

void write_pajek(Run& run) {
  platform::Engine& db = run.db;
  db.select(1);
  std::string vpaj = "paj.txt";
  // Not deleted first: the capture replaces it only when written whole.
  run.out.set_file(vpaj);
  run.out.set_capture(true);
  // Line capture puts a line feed before it: the empty first line.
  run.out.line("*Vertices " + ltrim(Number(double(db.lastrec()))));

  // geo.dbf in record order, the filter read anew for every record.
  db.select(3);
  db.clear_order();
  db.set_filter([&run] { return run.db.num("patcount") >= run.vars.num("vsize"); },
                "patcount >= vsize");
  db.go_top();
  std::map<long, std::string> vertices;  // by vertex number; the first place of a row wins
  while (!db.eof()) {
    long vrecno = row_number(column_name(run));
    if (in_matrix(run, vrecno) && !vertices.count(vrecno)) {
      std::string vword = trim(db.text("word"));
      Number vsum = db.num("patcount");
      vsum = platform::num_log(vsum + Number(1));
      std::string size = ltrim(vsum);
      vertices[vrecno] = ltrim(Number(double(vrecno))) + " \"" + vword + "\" " + "0.0 0.0 0.0 " +
                         " x_fact " + size + " y_fact " + size;
    }
    db.skip();
  }
  for (const auto& [vrecno, line] : vertices) run.out.line(line);
  db.close_area();
  db.select(2);
  db.close_area();

  db.select(1);
  db.go_top();
  run.out.line("*Matrix ");
  std::string line;
  // The rows coocc.txt holds when it is the dump of this very coocc.dbf;
  // from the first it cannot give, the rows are formatted from the table.
  long taken = matrix_from_dump(run, &line);
  if (taken > 0) db.go_to(taken + 1);
  const std::vector<MatrixColumn> columns = matrix_columns(run);
  while (!db.eof()) {
    matrix_row(run, columns, ' ', &line);
    run.out.line(line);
    db.skip();
  }
  run.out.set_capture(false);
}

}  // namespace app
