// Percentile point files. The twin passes differ only in the rank that
// picks the colour and in the output file.
#include "app/percentile_maps.h"

#include "app/capture.h"
#include "app/field.h"
#include "app/map_rows.h"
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
  platform::Engine& db = run.db;
  filter_by_sample_size(db);
  db.go_top();
  open_capture(run);
  run.vars.set("vline", Value(kHeader));
  run.out.line(kHeader);
  // Fields by position, the line in one buffer. The memory variables of a
  // row are set once, after the loop, to the last row's values: nothing in
  // the loop reads them.
  Field word(db, "word"), by_rank(db, rank), patcount_in(db, "patcount"), latit(db, "latit"), longit(db, "longit");
  std::string scratch, vword, vword2, vstring;
  PercentileClass c{};
  Number width;
  bool any = false;
  while (!db.eof()) {
    // Commas would split the row's columns.
    vword.assign(word.text(scratch));
    semicolons_for_commas(vword);
    c = percentile_class(by_rank.num());
    vword2.assign(platform::trim_view(vword)).append(c.label);
    Number patcount = patcount_in.num();
    width = platform::num_log(patcount + Number(1));
    vstring.assign("W,");
    platform::append_str(vstring, latit.num());
    vstring += ',';
    platform::append_str(vstring, longit.num());
    vstring += ',';
    append_trimmed(vstring, vword);
    vstring += ",N = ";
    platform::append_str(vstring, patcount);
    vstring.append(";").append(vword2).append(",").append(c.colour).append(",");
    platform::append_str(vstring, width);
    vstring += ",,";
    run.out.line(vstring);
    any = true;
    db.skip();
  }
  if (any) {
    run.vars.set("vword", Value(vword));
    run.vars.set("vcolour", Value(c.colour));
    run.vars.set("vword2", Value(vword2));
    run.vars.set("width", Value(width));
    run.vars.set("vstring", Value(vstring));
  }
  close_capture(run);
  output_copy(run, out);
}

void write_percentile_maps(Run& run) {
  write_percentile_map(run, "percentile", "patents.txt");
  write_percentile_map(run, "iperc", "ipatents.txt");
}

}  // namespace app
