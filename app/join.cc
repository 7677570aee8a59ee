// Each place takes its patent counts from words.dbf, found by its name in an
// index on words.dbf's word. The search is a prefix search: a name that
// words.dbf lacks can still land on a longer name that begins with it.
#include <string>

#include "app/phases.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;

namespace {

// Made only when a count does not fit: the places pay nothing for it.
std::string from_words(const void* field) {
  return std::string("from words.dbf ") + static_cast<const char*>(field);
}

}  // namespace

void join_places(Run& run) {
  platform::Engine& db = run.db;
  db.select(1);
  db.go_top();
  db.select(2);
  db.use("words");
  // A missing words.dbf leaves area 2 empty; the index and every search
  // then show the error box and, ignored, find nothing.
  db.create_index([&db] { return db.get("word"); }, "word");
  db.select(1);

  while (!db.eof()) {
    std::string vword = platform::trim(db.text("word"));
    db.select(2);
    db.seek(Value(vword));
    Number fvcount(0), pcount(0), ivcount(0);
    if (db.found()) {
      // The names cross: words.dbf's fractional count is geo.dbf's wordcount,
      // its whole count geo.dbf's iwordc.
      fvcount = db.num("fwordcount");
      pcount = db.num("patcount");
      ivcount = db.num("wordcount");
    }
    db.select(1);
    // A count too wide for geo.dbf is an entry of words.dbf.
    auto put = [&db](const char* field, const Number& v, const char* from) {
      platform::ErrorNote note(from_words, from);
      db.put(field, Value(v));
    };
    put("wordcount", fvcount, "fwordcount");
    put("patcount", pcount, "patcount");
    put("iwordc", ivcount, "wordcount");
    run.vars.set("vword", Value(vword));
    run.vars.set("fvcount", Value(fvcount));
    run.vars.set("pcount", Value(pcount));
    run.vars.set("ivcount", Value(ivcount));
    db.skip();
  }
}

}  // namespace app
