// Percentile point files. The twin passes differ only in the rank that
// picks the colour and in the output file.
#include "app/percentile_maps.h"

#include "app/capture.h"
#include "app/phases.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;

namespace {
const char* const kHeader = "type,latitude,longitude,name,desc,color,n,width,end_track";
}  // namespace

PercentileClass percentile_class(const Number& r) {
  if (r.v >= 99) return {"red", " top-1%"};
  if (r.v >= 95 && r.v < 99) return {"fuchsia", " top-5%"};
  if (r.v >= 90 && r.v < 95) return {"pink", " top-10%"};
  if (r.v >= 75 && r.v < 90) return {"orange", " top-25%"};
  if (r.v >= 50 && r.v < 75) return {"cyan", " top-50%"};
  return {"blue", " bottom-50%"};
}

void write_percentile_map(Run& run, const std::string& rank, const std::string& out) {
  using platform::alltrim;
  using platform::ltrim;
  using platform::str;
  using platform::trim;
  platform::Engine& db = run.db;
  db.set_filter([&db] { return db.num("patcount") >= db.num("vsize"); }, "patcount >=vsize");
  db.go_top();
  open_capture(run);
  run.vars.set("vline", Value(kHeader));
  run.out.line(kHeader);
  while (!db.eof()) {
    // Commas would split the row's columns.
    std::string vword = platform::strtran(db.text("word"), ",", ";");
    PercentileClass c = percentile_class(db.num(rank));
    std::string vword2 = trim(vword) + c.label;
    Number patcount = db.num("patcount");
    Number width = platform::num_log(patcount + Number(1));
    std::string vstring = "W," + alltrim(str(db.num("latit"))) + "," + alltrim(str(db.num("longit"))) + "," +
                          alltrim(vword) + ",";
    vstring += "N = " + ltrim(str(patcount)) + ";" + vword2 + "," + c.colour + "," + ltrim(str(width)) + ",,";
    run.out.line(vstring);
    run.vars.set("vword", Value(vword));
    run.vars.set("vcolour", Value(c.colour));
    run.vars.set("vword2", Value(vword2));
    run.vars.set("width", Value(width));
    run.vars.set("vstring", Value(vstring));
    db.skip();
  }
  close_capture(run);
  output_copy(run, out);
}

void write_percentile_maps(Run& run) {
  write_percentile_map(run, "percentile", "patents.txt");
  write_percentile_map(run, "iperc", "ipatents.txt");
}

}  // namespace app
