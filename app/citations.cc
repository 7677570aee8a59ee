// Citation counts per place: for each place of geo.dbf, the times cited of
// the patents with an address there and how many of them are top-cited. The
// fractional pass gives each address its share 1/k of the patent, k being
// the patent's number of inventors (or applicants).
//
// The fractional pass joins every address row to its place and its ti.dbf
// record once (citation_join.h) and sums from the join; the whole pass takes
// the join over when the memo's rule allows (citation_memo.h) and joins
// again otherwise.
#include "app/citation_join.h"
#include "app/field.h"
#include "app/phases.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/field_codec.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;

namespace {

// ti.dbf's patent numbers, record by record, as stored.
std::string patent_numbers(platform::Engine& db) {
  int nr = db.field_pos("nr");
  return nr < 0 ? std::string() : db.column(nr);
}

bool same_patent_numbers(platform::Engine& db, std::string_view before) {
  int nr = db.field_pos("nr");
  return nr < 0 ? before.empty() : db.column_is(nr, before);
}

// Patent numbers stored as text in one table and as numbers in the other
// never compare equal: every search would miss and every place get zeros.
// Widths may differ; the kind of value may not.
void check_patent_number_types(platform::Engine& db) {
  auto kind = [&db](int area, char* type) {
    platform::AreaScope in(db, area);
    int fi = db.field_pos("nr");
    if (fi < 0) return 0;  // a missing field has an error of its own
    *type = db.field_def(fi).type;
    platform::Value v = db.get_at(fi);
    return v.is_number() ? 1 : v.is_text() ? 2 : 3;
  };
  char temp2_type = ' ', ti_type = ' ';
  int temp2 = kind(2, &temp2_type), ti = kind(3, &ti_type);
  if (temp2 == 0 || ti == 0 || temp2 == ti) return;
  platform::raise(platform::RunError{platform::kTypeMismatch, "data type mismatch",
                                     std::string("temp2.nr (") + temp2_type + ") and ti.nr (" + ti_type + ")",
                                     "no patent number of the address table can be found in ti.dbf"});
}

// A field written by its position, or by name when the table has no such
// field (the error of the name).
void put(platform::Engine& db, int pos, const char* name, const Value& v) {
  if (pos >= 0) {
    db.put_at(pos, v);
  } else {
    db.put(name, v);
  }
}

// What a failed write of a place's sums names.
struct Written {
  Run* run;
  const CitationPass* pass;
  size_t rows;
  Number count, vperc;
};

std::string rows_note(const void* arg) {
  const Written& w = *static_cast<const Written*>(arg);
  return "from " + std::to_string(w.rows) + " address rows of " + address_table(*w.run) + ".dbf";
}

std::string expected_note(const void* arg) {
  const Written& w = *static_cast<const Written*>(arg);
  return std::string("from ") + w.pass->count + " " + platform::ltrim(w.count) + " x vperc " +
         platform::ltrim(w.vperc) + " / 100";
}

// Adds the ti.dbf record that area 3 stands on. A patent missing from
// ti.dbf lands at the end of file, where every field reads 0: it adds
// nothing.
void add_patent(platform::Engine& db, const CitationPass& pass, Field& tc, Field& count, PlaceSums& s) {
  if (pass.fractional) {
    s.vtc = s.vtc + tc.num() / count.num();  // a count of 0 gives 0
    if (db.deleted()) s.vobserved = s.vobserved + Number(1) / count.num();
  } else {
    s.vtc = s.vtc + tc.num();
    if (db.deleted()) s.vobserved = s.vobserved + Number(1);
  }
}

// The fields a search per place reads, by name where they are not stored as
// the join needs them.
struct SearchFields {
  Field city, nr;  // area 2
  Field tc, count; // area 3
};

// A place's sums made by searching: its patents, in the order of its
// address rows. The search finds the first key beginning with the name; the
// keys equal to it come first, so the walk stops at the first longer one
// ("Paris, FRANCE" is not "Paris, FR").
PlaceSums search_place(platform::Engine& db, const CitationPass& pass, const std::string& vword, SearchFields& f) {
  std::string scratch;
  std::vector<Value> patents;
  db.select(2);
  // The order the join let go of, made again (the same city.idx).
  if (db.used() && !db.has_order()) db.create_index("city", "city");
  db.seek(Value(vword));
  while (f.city.trimmed_text(scratch) == vword && !db.eof()) {
    patents.push_back(f.nr.get());
    db.skip();
  }
  PlaceSums s;
  s.rows = patents.size();
  db.select(3);
  db.seek_each(patents, [&] { add_patent(db, pass, f.tc, f.count, s); });
  return s;
}

}  // namespace

void count_citations(Run& run, const CitationPass& pass) {
  platform::Engine& db = run.db;
  db.select(1);
  std::string v4;  // the ti field with the inventors' (applicants') count
  if (pass.fractional) {
    run.vars.set("v4", Value("nr" + run.vars.text("v3s")));
    v4 = run.vars.text("v4");
  } else {
    db.go_top();
  }
  const std::string count_field = pass.fractional ? v4 : "tc";

  db.select(3);
  if (pass.fractional) run.memo.set_patent_numbers(patent_numbers(db));
  bool memo_join = !pass.fractional && run.memo.join() != nullptr && run.memo.tables_unchanged() &&
                   same_patent_numbers(db, run.memo.patent_numbers());
  TiColumns ti(db, "tc", count_field);
  auto in = [&db](int area, const std::string& name) {
    platform::AreaScope scope(db, area);
    return Field(db, name);
  };
  SearchFields search{in(2, "city"), in(2, "nr"), in(3, "tc"), in(3, count_field)};
  db.select(1);
  Field word(db, "word");
  int tc_out = db.field_pos(pass.tc), observed_out = db.field_pos(pass.observed);
  int expected_out = db.field_pos(pass.expected);
  Field count_in(db, pass.count);

  // The join, made once and summed once for every place; a place it does
  // not know, or tables laid out otherwise, are searched place by place.
  const CitationJoin* join = nullptr;
  std::vector<PlaceSums> joined;
  if (!db.eof()) {
    check_patent_number_types(db);  // once per pass, before its first search
    if (ti.ok() && CitationJoin::joinable(db)) {
      // The join stands for temp2.dbf's city order from here on: the
      // order's memory goes (city.idx stays as written), and a search per
      // place makes it again.
      {
        platform::AreaScope in_temp2(db, 2);
        db.clear_order();
      }
      if (memo_join) {
        join = run.memo.join();
      } else {
        auto made = std::make_shared<CitationJoin>();
        made->make(db);
        join = made.get();
        run.memo.set_join(std::move(made));
      }
      joined = join->sum(pass, ti);
    }
  }

  std::string scratch, vword;
  while (!db.eof()) {
    vword.assign(word.trimmed_text(scratch));
    PlaceSums sums;
    if (join == nullptr || !join->sums(vword, joined, &sums)) sums = search_place(db, pass, vword, search);

    db.select(1);
    // The notes are made only when a write fails: the places pay nothing.
    Written w{&run, &pass, sums.rows, Number(0), Number(0)};
    {
      platform::ErrorNote note(rows_note, &w);
      put(db, tc_out, pass.tc, Value(sums.vtc));
      put(db, observed_out, pass.observed, Value(sums.vobserved));
    }
    w.count = count_in.num();
    w.vperc = run.vars.num("vperc");
    platform::ErrorNote note(expected_note, &w);
    put(db, expected_out, pass.expected, Value(w.count * w.vperc / Number(100)));
    db.skip();
  }
  if (!pass.fractional) run.memo.release();  // nothing reads it after the whole pass
}

}  // namespace app
