// network.txt: the line layer of co-occurring places. Every place of geo.dbf
// is walked against the places after it in name order; a pair whose cell in
// coocc.dbf is above 0 becomes a track of two points. words.dbf links a place
// to its matrix row and column: its varname is rewritten to "v" + record
// number, and a relation on the whole 80-byte name finds it.
//
// A partner without a row in the matrix (no words.dbf record, or a row past
// coocc.dbf's last record) is passed over, not taken as the end of the walk:
// stopping there would silently drop every track to the places after it.
#include "app/matrix.h"
#include "app/phases.h"
#include "platform/files.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;
using platform::ltrim;
using platform::str;
using platform::trim;

namespace {

// The part of a name before its first ", "; a name without one is its own
// short name.
std::string short_name(const std::string& vword) {
  long comma = platform::at(", ", vword);
  return comma == 0 ? vword : platform::substr(vword, 1, comma - 1);
}

// A place can start tracks only when its column is a field of coocc.dbf and
// its row a record there; otherwise no cell can be read for it.
bool has_column(Run& run, const std::string& h1) {
  if (!in_matrix(run, row_number(h1))) return false;
  platform::AreaScope in(run.db, 1);
  return run.db.is_field(h1);
}

void write_track(Run& run, const std::string& vlatit, const std::string& vlongit,
                 const std::string& vword1, const std::string& vword2, const Number& vwidth) {
  std::string blatit = ltrim(run.db.num_in(3, "latit"));
  std::string blongit = ltrim(run.db.num_in(3, "longit"));
  std::string name = vword1 + "---" + vword2;
  std::string weight = "weight = " + ltrim(vwidth);
  std::string width = ltrim(platform::num_log(vwidth + Number(1)));
  run.out.line("T," + vlatit + "," + vlongit + "," + name + "," + weight + ",,," + width + ",");
  run.out.line("T," + blatit + "," + blongit + "," + name + "," + weight + ",,," + width + ",1");
  run.out.line();
}

// The walk of the place geo.dbf stands on (A) over the partners from A on;
// geo.dbf is left on the place after A.
void walk(Run& run) {
  platform::Engine& db = run.db;
  std::string h1 = column_name(run);
  std::string vword = trim(db.text("word"));
  std::string vword1 = short_name(vword);
  std::string vlatit = ltrim(db.num("latit"));
  std::string vlongit = ltrim(db.num("longit"));
  long vrecno = db.recno();

  if (has_column(run, h1)) {
    // A name filling all 80 bytes passes itself and its twins; a shorter
    // name is its own first partner, on the diagonal.
    while (!db.eof() && platform::text_exact(db.text("word"), vword)) db.skip();
    bool first = true;
    while (!db.eof()) {
      long nh2 = row_number(column_name(run));
      if (in_matrix(run, nh2)) {
        Number vwidth;
        {
          platform::AreaScope in(db, 1);
          db.go_to(nh2);
          vwidth = db.num(h1);
        }
        if (vwidth > Number(0)) {
          // The first partner is written whole, later ones by short name.
          std::string vword2 = trim(db.text("word"));
          if (!first) vword2 = short_name(vword2);
          write_track(run, vlatit, vlongit, vword1, vword2, vwidth);
        }
      }
      db.skip();
      first = false;
    }
  }
  db.go_to(vrecno);
  db.skip();
}

}  // namespace

bool write_network(Run& run) {
  if (!platform::file_exists("coocc.dbf")) return false;
  run.out.set_file("network.txt");
  run.out.set_capture(true);

  auto word = [&run] { return run.db.get("word"); };
  run.db.select(1);
  run.db.use("coocc");
  run.db.select(2);
  run.db.use("words");
  run.db.eval([&run] {
    std::string name = "v";
    name += ltrim(Number(double(run.db.recno())));
    run.db.put("varname", Value(name));
  });
  run.db.create_index(word, "word3");
  run.db.select(3);
  run.db.use("geo");
  run.db.create_index(word, "word2");
  run.db.set_relation(2, word);

  while (!run.db.eof()) walk(run);

  run.out.set_file("");
  run.out.set_capture(false);
  return true;
}

}  // namespace app
