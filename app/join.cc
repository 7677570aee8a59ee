// Each place takes its patent counts from words.dbf, found by its name in an
// index on words.dbf's word. The search is a prefix search: a name that
// words.dbf lacks can still land on a longer name that begins with it.
#include <string>

#include "app/field.h"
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
  // Fields by position; the memory variables of a row are set once, after
  // the loop, to the last row's values: nothing in the loop reads them.
  Field fwordcount(db, "fwordcount"), words_patcount(db, "patcount"), words_wordcount(db, "wordcount");
  db.select(1);
  Field word(db, "word");
  int wordcount_out = db.field_pos("wordcount"), patcount_out = db.field_pos("patcount");
  int iwordc_out = db.field_pos("iwordc");
  std::string scratch, vword;
  Number fvcount(0), pcount(0), ivcount(0);
  bool any = false;
  while (!db.eof()) {
    vword.assign(word.trimmed_text(scratch));
    db.select(2);
    db.seek(Value(vword));
    fvcount = pcount = ivcount = Number(0);
    if (db.found()) {
      // The names cross: words.dbf's fractional count is geo.dbf's wordcount,
      // its whole count geo.dbf's iwordc.
      fvcount = fwordcount.num();
      pcount = words_patcount.num();
      ivcount = words_wordcount.num();
    }
    db.select(1);
    // A count too wide for geo.dbf is an entry of words.dbf.
    auto put = [&db](int pos, const char* field, const Number& v, const char* from) {
      platform::ErrorNote note(from_words, from);
      if (pos >= 0) {
        db.put_at(pos, Value(v));
      } else {
        db.put(field, Value(v));
      }
    };
    put(wordcount_out, "wordcount", fvcount, "fwordcount");
    put(patcount_out, "patcount", pcount, "patcount");
    put(iwordc_out, "iwordc", ivcount, "wordcount");
    any = true;
    db.skip();
  }
  if (any) {
    run.vars.set("vword", Value(vword));
    run.vars.set("fvcount", Value(fvcount));
    run.vars.set("pcount", Value(pcount));
    run.vars.set("ivcount", Value(ivcount));
  }
}

}  // namespace app
