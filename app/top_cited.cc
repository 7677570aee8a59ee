// Place keys in a work copy of the address table, and the top-cited marks in
// ti.dbf. The deletion mark of a ti record is its top-cited mark.
#include "app/field.h"
#include "app/phases.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/atomic_file.h"
#include "platform/clear_marks.h"
#include "platform/field_codec.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;
using platform::text_eq;
using platform::trim;

namespace {

// A state counts when its text compares greater than " ": not empty and a
// first byte above the blank. " NY" and control bytes count as no state.
bool has_state(std::string_view s) {
  return !s.empty() && static_cast<unsigned char>(s[0]) > 32;
}

// Every row's city field becomes its place key. By field position where
// city, state and country are read as text, else by name.
void write_place_keys(platform::Engine& db) {
  int city = db.field_pos("city"), state = db.field_pos("state"), country = db.field_pos("country");
  bool by_position = city >= 0 && state >= 0 && country >= 0 && db.get_at(city).is_text() &&
                     db.get_at(state).is_text() && db.get_at(country).is_text();
  std::string key;
  if (by_position) {
    // A field's text, trimmed, cut from the record: a row is read whole.
    struct Cut {
      size_t offset, len;
      std::string_view operator()(std::string_view rec) const {
        return platform::trim_view(rec.substr(offset, len));
      }
    };
    auto cut_of = [&db](int fi) {
      const platform::FieldDef& f = db.field_def(fi);
      return Cut{static_cast<size_t>(f.offset), static_cast<size_t>(f.len)};
    };
    const Cut city_of = cut_of(city), state_of = cut_of(state), country_of = cut_of(country);
    // The key is written padded to the field's width: the stored bytes as
    // they are, without a padded copy per row.
    size_t width = static_cast<size_t>(db.field_def(city).len);
    // Room for the longest key the three fields can give.
    key.assign(width + db.field_def(state).len + db.field_def(country).len + 3, ' ');
    db.skip_while([&](long) {
      std::string_view rec = db.record_bytes();
      std::string_view s = state_of(rec);
      size_t n = 0;
      auto add = [&](std::string_view piece) {
        std::memcpy(key.data() + n, piece.data(), piece.size());
        n += piece.size();
      };
      add(city_of(rec));
      if (has_state(s)) {
        add(" ");
        add(s);
      }
      add(", ");
      add(country_of(rec));
      if (n < width) std::memset(key.data() + n, ' ', width - n);
      db.put_text_at(city, std::string_view(key).substr(0, std::max(n, width)));
      return true;
    });
    return;
  }
  while (!db.eof()) {
    std::string s = trim(db.text("state"));
    key = trim(db.text("city"));
    if (has_state(s)) key += " " + s;
    key += ", " + trim(db.text("country"));
    db.put("city", Value(key));
    db.skip();
  }
}

// Makes the order on field (an index of that name) the controlling order
// of ti.dbf: built by build, or the one kept from the fractional pass.
void ordered(Run& run, const CitationPass& pass, const platform::KeyExpr& key, const std::string& field,
             const std::function<void()>& build) {
  platform::Engine& db = run.db;
  if (!pass.fractional) {
    if (auto o = run.memo.kept_order(db, field)) return db.use_order(std::move(*o), key, field);
  }
  build();
  if (pass.fractional) run.memo.note_order(db, field);
}

}  // namespace

std::string address_table(Run& run) { return text_eq(run.vars.text("v3s"), "inv") ? "inv" : "ass"; }

void mark_top_cited(Run& run, const CitationPass& pass) {
  platform::Engine& db = run.db;
  // The whole pass keeps the fractional pass's temp2.dbf, keys and index
  // when nothing they were made from has changed (citation_memo.h).
  bool keep = false;
  if (!pass.fractional) {
    // The fractional pass's order on nr, which its citations searched.
    platform::AreaScope in(db, 3);
    if (db.alias() == "ti") {
      if (auto o = db.take_order("nr")) run.memo.keep_order("nr", std::move(*o));
    }
  }
  if (!pass.fractional && run.memo.tables_unchanged()) {
    db.select(2);
    keep = db.alias() == "temp2";
  }
  if (!keep) db.close_all();  // kept, areas 1 and 3 are closed as they are used
  db.select(1);
  db.use("geo");

  db.select(2);
  if (!keep) {
    std::string source = address_table(run);
    if (pass.fractional) run.memo.begin_fractional(source + ".dbf");
    db.use(source);
    platform::erase_to_remake("temp2.dbf");
    db.copy_to("temp2");
    db.use("temp2");
    db.go_top();
    {
      // A key too long for city is the address row's own doing.
      platform::ErrorNote note("from " + source + ".dbf city, state and country");
      write_place_keys(db);
    }
    if (pass.fractional) run.memo.tables_made();
    db.create_index("city", "city");
  }
  db.go_top();

  db.select(3);
  db.use("ti");
  // From here on ti.dbf is changed; no way out may leave it marked.
  platform::clear_marks_at_end("ti.dbf");
  // Every record recalled, as eval would (and with its error when ti.dbf
  // is not open): from the top, without a call per record.
  if (db.used()) {
    db.go_top();
    db.skip_while([&db](long) {
      db.recall();
      return true;
    });
  } else {
    db.eval([&db] { db.recall(); });
  }
  Field tc(db, "tc");
  // The whole pass takes the fractional pass's orders of an unchanged
  // ti.dbf (citation_memo.h).
  platform::KeyExpr by_tc = [&tc] { return Value(-tc.num()); };
  int tc_pos = db.field_pos("tc");
  bool tc_numeric = tc_pos >= 0 && (db.field_def(tc_pos).type == 'N' || db.field_def(tc_pos).type == 'F');
  ordered(run, pass, by_tc, "tc", [&] {
    if (tc_numeric) {
      // The key as num() reads the field, record by record where it lies.
      db.create_index(by_tc, "tc", [&db, tc_pos](long r) { return -platform::read_numeric(db.stored_in(r, tc_pos)); });
    } else {
      db.create_index(by_tc, "tc");
    }
  });

  Number vtop10 = platform::num_round(Number(db.lastrec()) * run.vars.num("vperc") / Number(100), 0);
  run.vars.set("vtop10", Value(vtop10));

  // Mark the first vtop10 records in descending times cited; the fractional
  // pass stops at the first uncited one.
  db.go_top();
  Number n(1);
  while (n <= vtop10 && (!pass.fractional || db.num("tc") > Number(0)) && !db.eof()) {
    db.del();
    n = n + Number(1);
    db.skip();
  }
  // Back onto the last record marked (or the first one, when none was), so
  // that every record tied with it is marked too. With k <= 0 this still
  // marks the most cited patent and its ties.
  db.skip(-1);
  Number vtc = db.num("tc");
  run.vars.set("vtc", Value(vtc));
  while (db.num("tc") == vtc && !db.eof()) {
    db.del();
    db.skip();
  }

  if (pass.fractional) {
    if (auto o = db.take_order("tc")) run.memo.keep_order("tc", std::move(*o));
  }
  ordered(run, pass, [&db] { return db.get("nr"); }, "nr", [&] { db.create_index("nr", "nr"); });
}

}  // namespace app
