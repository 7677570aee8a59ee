// Citation counts per place: for each place of geo.dbf, the times cited of
// the patents with an address there and how many of them are top-cited. The
// fractional pass gives each address its share 1/k of the patent, k being
// the patent's number of inventors (or applicants).
//
// The fractional pass notes which ti.dbf records each place's rows found;
// the whole pass takes them from there when the memo's rule allows
// (citation_memo.h) and searches again otherwise.
#include "app/field.h"
#include "app/phases.h"

#include <cstdint>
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
  std::string all;
  if (nr < 0) return all;
  all.reserve(static_cast<size_t>(db.lastrec()) * db.field_def(nr).len);
  for (long r = 1; r <= db.lastrec(); ++r) all.append(db.stored_in(r, nr));
  return all;
}

bool same_patent_numbers(platform::Engine& db, std::string_view before) {
  int nr = db.field_pos("nr");
  if (nr < 0) return before.empty();
  size_t at = 0;
  for (long r = 1; r <= db.lastrec(); ++r) {
    std::string_view n = db.stored_in(r, nr);
    if (before.substr(at, n.size()) != n) return false;
    at += n.size();
  }
  return at == before.size();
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

// A place's sums and the ti.dbf records of its address rows (0 for a patent
// not found), in the order of the rows; the records only in the fractional
// pass, which notes them in the memo.
struct Sums {
  Number vtc{0};
  Number vobserved{0};
  std::vector<uint32_t> patents;
};

// Adds the ti.dbf record that area 3 stands on. A patent missing from
// ti.dbf lands at the end of file, where every field reads 0: it adds
// nothing.
void add_patent(platform::Engine& db, const CitationPass& pass, Field& tc, Field& count, Sums& s) {
  if (pass.fractional) {
    s.vtc = s.vtc + tc.num() / count.num();  // a count of 0 gives 0
    if (db.deleted()) s.vobserved = s.vobserved + Number(1) / count.num();
  } else {
    s.vtc = s.vtc + tc.num();
    if (db.deleted()) s.vobserved = s.vobserved + Number(1);
  }
}

// ti.dbf as a pass sums it: the times cited, the inventors' (applicants')
// count and the top-cited mark of every record, read once. Index 0 stands
// for a patent not found (the end of file), where the numbers read 0 and
// no record is marked. Only numeric fields are read so; with another field
// (or none) the pass reads record by record, by name.
class TiColumns {
 public:
  TiColumns(platform::Engine& db, const std::string& tc, const std::string& count) {
    ok_ = column(db, tc, &tc_) && (count == tc || column(db, count, &count_));
    if (count == tc) count_ = {{}, tc_.dec, tc_.len};  // its values are tc_'s
    if (!ok_) return;
    marked_.assign(static_cast<size_t>(db.lastrec()) + 1, 0);
    for (long r = 1; r <= db.lastrec(); ++r) marked_[r] = db.deleted_in(r);
  }
  bool ok() const { return ok_; }

  // The same sums as add_patent over the records, in their order.
  void add(const CitationPass& pass, const std::vector<uint32_t>& recs, Sums& s) const {
    const std::vector<double>& counts = count_.values.empty() ? tc_.values : count_.values;
    for (uint32_t r : recs) {
      Number tc(tc_.values[r], tc_.dec, tc_.len), count(counts[r], count_.dec, count_.len);
      if (pass.fractional) {
        s.vtc = s.vtc + tc / count;
        if (marked_[r]) s.vobserved = s.vobserved + Number(1) / count;
      } else {
        s.vtc = s.vtc + tc;
        if (marked_[r]) s.vobserved = s.vobserved + Number(1);
      }
    }
  }

 private:
  struct Column {
    std::vector<double> values;
    int dec = 0, len = 0;
  };
  static bool column(platform::Engine& db, const std::string& name, Column* c) {
    int fi = db.field_pos(name);
    if (fi < 0 || (db.field_def(fi).type != 'N' && db.field_def(fi).type != 'F')) return false;
    c->dec = db.field_def(fi).dec;
    c->len = db.field_def(fi).len;
    c->values.assign(static_cast<size_t>(db.lastrec()) + 1, 0.0);
    for (long r = 1; r <= db.lastrec(); ++r) c->values[r] = platform::read_numeric(db.stored_in(r, fi));
    return true;
  }

  bool ok_ = false;
  Column tc_, count_;
  std::vector<char> marked_;
};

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

  db.select(3);
  Field tc(db, "tc"), count(db, pass.fractional ? v4 : "tc");
  if (pass.fractional) run.memo.set_patent_numbers(patent_numbers(db));
  bool memo_patents =
      !pass.fractional && run.memo.tables_unchanged() && same_patent_numbers(db, run.memo.patent_numbers());
  TiColumns ti(db, "tc", pass.fractional ? v4 : "tc");
  db.select(2);
  Field city(db, "city"), nr(db, "nr");
  int city_pos = db.field_pos("city"), nr_pos = db.field_pos("nr");
  // The join by position: each address row's key and patent number read
  // where they are stored, each patent's numbers from the columns.
  bool joined = ti.ok() && city_pos >= 0 && db.field_def(city_pos).type == 'C' && nr_pos >= 0 &&
                db.field_def(nr_pos).type == 'C';
  db.select(1);
  Field word(db, "word");
  int tc_out = db.field_pos(pass.tc), observed_out = db.field_pos(pass.observed);
  int expected_out = db.field_pos(pass.expected);
  Field count_in(db, pass.count);

  std::string scratch, vword;
  std::vector<Value> patents;
  std::vector<std::string_view> numbers;  // of the place's address rows, where temp2.dbf stores them
  std::vector<uint32_t> records;
  Sums searched;
  if (!db.eof()) check_patent_number_types(db);  // once per pass, before its first search
  while (!db.eof()) {
    vword.assign(word.trimmed_text(scratch));
    searched = Sums();
    const std::vector<uint32_t>* known = nullptr;
    if (memo_patents && (known = run.memo.place(vword)) != nullptr) {
      if (joined) {
        ti.add(pass, *known, searched);
      } else {
        db.select(3);
        for (uint32_t rec : *known) {
          db.go_to(rec);  // 0: the end of file, as for a patent not found
          add_patent(db, pass, tc, count, searched);
        }
      }
    } else if (joined) {
      // The place's address rows, walked as below, and the ti.dbf record
      // each one's search lands on.
      numbers.clear();
      db.select(2);
      db.seek(Value(vword));
      db.skip_while([&](long rec) {
        if (platform::trim_view(db.stored_in(rec, city_pos)) != vword) return false;
        numbers.push_back(db.stored_in(rec, nr_pos));  // the text an nr field reads as
        return true;
      });
      db.select(3);
      records.clear();
      db.find_each(numbers, &records);
      ti.add(pass, records, searched);
      if (pass.fractional) searched.patents = records;
    } else {
      // The place's patents, in the order of its address rows. The search
      // finds the first key beginning with the name; the keys equal to it
      // come first, so the walk stops at the first longer one ("Paris,
      // FRANCE" is not "Paris, FR").
      patents.clear();
      db.select(2);
      db.seek(Value(vword));
      while (city.trimmed_text(scratch) == vword && !db.eof()) {
        patents.push_back(nr.get());
        db.skip();
      }
      db.select(3);
      db.seek_each(patents, [&] {
        if (pass.fractional) searched.patents.push_back(db.eof() ? 0 : static_cast<uint32_t>(db.recno()));
        add_patent(db, pass, tc, count, searched);
      });
    }
    size_t rows = known ? known->size() : joined ? numbers.size() : patents.size();  // the place's address rows
    if (pass.fractional) run.memo.add_place(vword, std::move(searched.patents));

    db.select(1);
    // The notes are made only when a write fails: the places pay nothing.
    Written w{&run, &pass, rows, Number(0), Number(0)};
    {
      platform::ErrorNote note(rows_note, &w);
      put(db, tc_out, pass.tc, Value(searched.vtc));
      put(db, observed_out, pass.observed, Value(searched.vobserved));
    }
    w.count = count_in.num();
    w.vperc = run.vars.num("vperc");
    platform::ErrorNote note(expected_note, &w);
    put(db, expected_out, pass.expected, Value(w.count * w.vperc / Number(100)));
    db.skip();
  }
}

}  // namespace app
