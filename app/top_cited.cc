// Place keys in a work copy of the address table, and the top-cited marks in
// ti.dbf. The deletion mark of a ti record is its top-cited mark.
#include "app/phases.h"

#include "platform/clear_marks.h"
#include "platform/files.h"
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
bool has_state(const std::string& s) {
  return !s.empty() && static_cast<unsigned char>(s[0]) > 32;
}

}  // namespace

std::string address_table(Run& run) { return text_eq(run.vars.text("v3s"), "inv") ? "inv" : "ass"; }

void mark_top_cited(Run& run, const CitationPass& pass) {
  platform::Engine& db = run.db;
  db.close_all();
  db.select(1);
  db.use("geo");

  db.select(2);
  db.use(address_table(run));
  platform::f_erase("temp2.dbf");
  db.copy_to("temp2");
  db.use("temp2");

  db.go_top();
  {
    // A key too long for city is the address row's own doing.
    platform::ErrorNote note("from " + address_table(run) + ".dbf city, state and country");
    while (!db.eof()) {
      std::string state = trim(db.text("state"));
      std::string key = trim(db.text("city"));
      if (has_state(state)) key += " " + state;
      key += ", " + trim(db.text("country"));
      db.put("city", Value(key));
      db.skip();
    }
  }
  db.create_index([&db] { return db.get("city"); }, "city");
  db.go_top();

  db.select(3);
  db.use("ti");
  // From here on ti.dbf is changed; no way out may leave it marked.
  platform::clear_marks_at_end("ti.dbf");
  db.eval([&db] { db.recall(); });
  db.create_index([&db] { return Value(-db.num("tc")); }, "tc");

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

  db.create_index([&db] { return db.get("nr"); }, "nr");
}

}  // namespace app
