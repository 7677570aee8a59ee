// The work table geo.dbf: made from a structure table, filled from geo2.txt
// through the import table geo2.dbf, then cleaned. Everything happens in
// work area 1; each table closes the one before it.
#include <string>
#include <string_view>

#include "app/delimited_import.h"
#include "app/field.h"
#include "app/phases.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;

namespace {

struct FieldSpec {
  const char* name;
  const char* type;  // lower case, as the structure table holds it
  int len;
  int dec;  // -1: left blank in the structure table (reads as 0)
};

// The first three are the imported fields; geo2.dbf has only those.
const FieldSpec kFields[] = {
    {"latit", "n", 10, 5},      {"longit", "n", 10, 5},  {"word", "c", 80, -1},
    {"wordcount", "n", 10, 5},  {"patcount", "n", 6, -1}, {"percentile", "n", 7, 3},
    {"tc", "n", 10, 3},         {"observed", "n", 7, 3}, {"expected", "n", 7, 3},
    {"zscore", "n", 7, 3},      {"iwordc", "n", 7, -1},  {"iperc", "n", 7, 3},
    {"itc", "n", 10, 3},        {"iobs", "n", 7, 3},     {"iexp", "n", 7, 3},
    {"izscore", "n", 7, 3},
};
constexpr int kImported = 3;
constexpr int kAllFields = sizeof kFields / sizeof kFields[0];

void add_structure_records(Run& run, int from, int to) {
  for (int i = from; i < to; ++i) {
    const FieldSpec& f = kFields[i];
    run.db.append_blank();
    run.db.put("field_name", Value(f.name));
    run.db.put("field_type", Value(f.type));
    run.db.put("field_len", Value(Number(f.len)));
    if (f.dec >= 0) run.db.put("field_dec", Value(Number(f.dec)));
  }
}

}  // namespace

void create_work_tables(Run& run) {
  run.db.select(1);
  platform::erase_to_remake("temp.dbf");
  run.db.create_structure("temp");
  add_structure_records(run, 0, kImported);

  run.db.create_from("geo2", "temp");
  append_delimited(run, "geo2.txt");

  run.db.use("temp");
  add_structure_records(run, kImported, kAllFields);
  run.db.create_from("geo", "temp");
  run.db.append_from("geo2");
}

void clean_work_table(Run& run) {
  platform::Engine& db = run.db;
  db.go_top();
  // Fields by position, with the same reads and errors as by name.
  Field word(db, "word"), longit(db, "longit"), latit(db, "latit");
  std::string scratch;
  // The geocoder's header line has "name" in its name column; places whose
  // name begins with those four lower-case letters go with it (trailing
  // blanks never decide a prefix).
  db.eval([&db] { db.del(); }, [&] { return word.text(scratch).substr(0, 4) == "name"; });
  // Unlocated places, empty lines and headers without numbers: exactly 0, 0
  // as stored.
  db.eval([&db] { db.del(); }, [&] { return longit.num().v == 0 && latit.num().v == 0; });
  db.pack();

  db.go_top();
  Field packed_word(db, "word");
  while (!db.eof()) {
    std::string_view name = packed_word.text(scratch);
    size_t p = name.find(", Israel");
    if (p != std::string_view::npos) {
      std::string vcity = std::string(name.substr(0, p)) + ", IL";
      run.vars.set("vcity", Value(vcity));
      db.put("word", Value(vcity));
    }
    db.skip();
  }
}

}  // namespace app
