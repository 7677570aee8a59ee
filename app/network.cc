// network.txt: the line layer of co-occurring places. Every place of geo.dbf
// is walked against the places after it in name order; a pair whose cell in
// coocc.dbf is above 0 becomes a track of two points. words.dbf links a place
// to its matrix row and column: its varname is rewritten to "v" + record
// number, and a relation on the whole 80-byte name finds it.
//
// A partner without a row in the matrix (no words.dbf record, or a row past
// coocc.dbf's last record) is passed over, not taken as the end of the walk:
// stopping there would silently drop every track to the places after it.
//
// The places are read once, in name order, before the walks: each costs one
// search of words.dbf, not one per pair.
#include "app/matrix.h"
#include "app/phases.h"
#include "platform/errors.h"
#include "platform/field_codec.h"
#include "platform/files.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;
using platform::ltrim;
using platform::trim;

namespace {

// The part of a name before its first ", "; a name without one is its own
// short name.
std::string short_name(const std::string& vword) {
  long comma = platform::at(", ", vword);
  return comma == 0 ? vword : platform::substr(vword, 1, comma - 1);
}

// A place can start tracks only when its column is a field of coocc.dbf and
// its row a record there; otherwise no cell can be read for it. The field's
// position, or -1.
int column_field(Run& run, const std::string& h1) {
  if (!in_matrix(run, row_number(h1))) return -1;
  platform::AreaScope in(run.db, 1);
  return run.db.field_pos(h1);
}

// A place of geo.dbf as the walks use it, read once in name order. The
// column is read when the walks need it, through the relation, when
// words.dbf has no varname field: every read then shows its error box.
struct Place {
  long recno = 0;
  std::string column;  // varname of its words.dbf record, trimmed
  long row = 0;        // its row number
  std::string vword;   // word without trailing blanks
  bool full = false;   // word has no trailing blank
  std::string latit, longit;
};

struct Places {
  bool column_known = false;  // words.dbf has a varname field
  std::vector<Place> all;
};

Places places_in_name_order(Run& run) {
  platform::Engine& db = run.db;
  Places places;
  {
    platform::AreaScope in(db, 2);
    places.column_known = db.field_pos("varname") >= 0;
  }
  for (db.go_top(); !db.eof(); db.skip()) {
    Place p;
    p.recno = db.recno();
    if (places.column_known) {
      p.column = column_name(run);
      p.row = row_number(p.column);
    }
    std::string word = db.text("word");
    p.vword = trim(word);
    p.full = p.vword.size() == word.size();
    p.latit = ltrim(db.num("latit"));
    p.longit = ltrim(db.num("longit"));
    places.all.push_back(std::move(p));
  }
  return places;
}

std::string column_of(Run& run, const Places& places, const Place& p) {
  if (places.column_known) return p.column;
  run.db.go_to(p.recno);  // the relation finds its words.dbf record
  return column_name(run);
}

long row_of(Run& run, const Places& places, const Place& p) {
  return places.column_known ? p.row : row_number(column_of(run, places, p));
}

void write_track(Run& run, const Place& a, const Place& b, const std::string& vword1,
                 const std::string& vword2, const Number& vwidth) {
  std::string name = vword1 + "---" + vword2;
  std::string weight = "weight = " + ltrim(vwidth);
  std::string width = ltrim(platform::num_log(vwidth + Number(1)));
  run.out.line("T," + a.latit + "," + a.longit + "," + name + "," + weight + ",,," + width + ",");
  run.out.line("T," + b.latit + "," + b.longit + "," + name + "," + weight + ",,," + width + ",1");
  run.out.line();
}

// The cells above 0 that the dump of coocc.dbf kept (matrix_dump.h), while
// its rule holds; with a row's value for one column at a time.
struct DumpedCells {
  const MatrixDump* dump = nullptr;  // null: the cells are read from coocc.dbf
  std::vector<double> by_row;        // the column walked now; 0 elsewhere
};

// The walk of place i (A) over the partners from A on, in name order.
void walk(Run& run, const Places& places, size_t i, DumpedCells& dumped) {
  platform::Engine& db = run.db;
  const std::vector<Place>& all = places.all;
  const Place& a = all[i];
  std::string h1 = column_of(run, places, a);
  int column = column_field(run, h1);
  if (column < 0) return;
  std::string vword1 = short_name(a.vword);
  // A name filling all 80 bytes passes itself and its twins; a shorter
  // name is its own first partner, on the diagonal. (Only a name without
  // trailing blanks can equal one trimmed.)
  size_t k = i;
  while (k < all.size() && all[k].full && all[k].vword == a.vword) ++k;
  bool first = true;
  // The cells lie down one column, a record apart: asked for a few ahead.
  constexpr size_t kAhead = 8;
  auto ask_ahead = [&](size_t q) {
    platform::AreaScope in(db, 1);
    db.prefetch(all[q].row, column);
  };
  for (size_t q = k; q < k + kAhead && q < all.size(); ++q) ask_ahead(q);
  // A numeric column's cells are read where they are stored, as num_at
  // reads them, without moving to each row; the pointer is put on the last
  // row read at the end, where moving would have left it.
  platform::FieldDef cell;
  {
    platform::AreaScope in(db, 1);
    cell = db.field_def(column);
  }
  bool in_place = cell.type == 'N' || cell.type == 'F';
  long last = 0;
  if (in_place && places.column_known && dumped.dump != nullptr) {
    // The column's cells above 0 as the dump read them: coocc.dbf is not
    // read at all. The pointer is put where reading would have left it.
    const auto& column_cells = dumped.dump->positive[static_cast<size_t>(column)];
    for (const auto& [row, v] : column_cells) dumped.by_row[static_cast<size_t>(row)] = v;
    const long rows = static_cast<long>(dumped.by_row.size()) - 1;
    for (; k < all.size(); ++k, first = false) {
      const Place& b = all[k];
      long nh2 = b.row;
      if (nh2 < 1 || nh2 > rows) continue;  // no row in the matrix
      last = nh2;
      Number vwidth(dumped.by_row[static_cast<size_t>(nh2)], cell.dec, cell.len);
      if (vwidth > Number(0)) write_track(run, a, b, vword1, first ? b.vword : short_name(b.vword), vwidth);
    }
    for (const auto& [row, v] : column_cells) dumped.by_row[static_cast<size_t>(row)] = 0.0;
  }
  if (in_place && places.column_known) {
    // The rows are known and the cells read where they lie: the walk stays
    // in coocc.dbf's area, whose records do not change under it.
    platform::AreaScope in(db, 1);
    const long rows = db.lastrec();
    for (; k < all.size(); ++k, first = false) {
      const Place& b = all[k];
      if (k + kAhead < all.size()) db.prefetch(all[k + kAhead].row, column);
      long nh2 = b.row;
      if (nh2 < 1 || nh2 > rows) continue;  // no row in the matrix
      Number vwidth(platform::read_numeric(db.stored_in(nh2, column)), cell.dec, cell.len);
      db.mind_memory();
      last = nh2;
      if (vwidth > Number(0)) write_track(run, a, b, vword1, first ? b.vword : short_name(b.vword), vwidth);
    }
  }
  for (; k < all.size(); ++k, first = false) {
    const Place& b = all[k];
    if (k + kAhead < all.size()) ask_ahead(k + kAhead);
    long nh2 = row_of(run, places, b);
    if (!in_matrix(run, nh2)) continue;
    Number vwidth;
    {
      platform::AreaScope in(db, 1);
      if (in_place) {
        vwidth = Number(platform::read_numeric(db.stored_in(nh2, column)), cell.dec, cell.len);
        db.mind_memory();
        last = nh2;
      } else {
        db.go_to(nh2);
        vwidth = db.num_at(column);
      }
    }
    if (vwidth > Number(0)) {
      // The first partner is written whole, later ones by short name.
      write_track(run, a, b, vword1, first ? b.vword : short_name(b.vword), vwidth);
    }
  }
  if (last != 0) {
    platform::AreaScope in(db, 1);
    db.go_to(last);
  }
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

  // The places are read once, in name order: one search of words.dbf each
  // rather than one for every pair.
  const Places places = places_in_name_order(run);
  DumpedCells dumped;
  const MatrixDump& d = run.coocc;
  if (d.cells_kept && platform::errors_raised() == d.errors && platform::file_stamp("coocc.dbf") == d.table) {
    platform::AreaScope in(run.db, 1);
    if (d.positive.size() == static_cast<size_t>(run.db.fcount())) {
      dumped.dump = &d;
      dumped.by_row.assign(static_cast<size_t>(run.db.lastrec()) + 1, 0.0);
    }
  }
  for (size_t i = 0; i < places.all.size(); ++i) walk(run, places, i, dumped);
  run.db.go_to(0);  // geo.dbf left at its end, as the walks leave it

  run.out.set_file("");
  run.out.set_capture(false);
  return true;
}

}  // namespace app
