// The z-test point files for the map-drawing service: one row per place with
// at least vsize patents, in descending patent count, coloured by the sign
// and size of z, with one asterisk per level of significance.
#include "app/capture.h"
#include "app/phases.h"

#include <cmath>

#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::ltrim;
using platform::Number;
using platform::str;
using platform::trim;

namespace {

struct Colour {
  const char* name;
  int sign;
};

// Expected counts below 5 are too small for the normal approximation: such
// places get a colour for the direction of z but never an asterisk.
Colour colour_of(double z, double e) {
  if (z > 1.96 && e >= 5) return {"DarkGreen", 1};
  if (z > 0 && e < 5) return {"LimeGreen", 0};
  if (z <= 1.96 && z > 0 && e >= 5) return {"LightGreen", 0};
  if (z < -1.96 && e >= 5) return {"DarkRed", 1};
  if (z < 0 && e < 5) return {"OrangeRed", 0};
  if (z >= -1.96 && z < 0 && e >= 5) return {"Orange", 0};
  return {"Grey", 0};
}

}  // namespace

void write_ztest_map(Run& run, const CitationPass& pass) {
  platform::Engine& db = run.db;
  db.set_filter([&db] { return db.num("patcount") >= db.num("vsize"); }, "patcount >=vsize");
  db.go_top();
  open_capture(run);
  run.out.line("type,latitude,longitude,name,desc,color,n,width,end_track");
  db.create_index([&db, &pass] { return platform::Value(-db.num(pass.count)); }, pass.order_index);

  while (!db.eof()) {
    double z = db.num(pass.zscore).v;
    double e = db.num(pass.expected).v;
    Colour c = colour_of(z, e);
    int vsign = c.sign;
    if (std::fabs(z) > 2.576 && e >= 5) vsign = 2;
    if (std::fabs(z) > 3.29 && e >= 5) vsign = 3;

    Number patcount = db.num("patcount");
    Number vwidth = platform::num_log(patcount + Number(1));
    std::string vword = trim(platform::strtran(db.text("word"), ",", ";"));

    std::string vstring = "W," + ltrim(trim(str(db.num("latit")))) + "," +
                          ltrim(trim(str(db.num("longit")))) + "," + ltrim(trim(vword)) + ",";
    vstring += "N of patents = " + ltrim(patcount) + "; top-" + ltrim(run.vars.num("vperc")) +
               "% (obs/exp)=(" + ltrim(str(db.num(pass.observed), 5, pass.observed_decimals)) +
               "/" + ltrim(str(db.num(pass.expected), 5, 1)) + ")" + std::string(vsign, '*') +
               "," + c.name + "," + ltrim(vwidth) + ",,";
    run.out.line(vstring);
    db.skip();
  }

  close_capture(run);
  // Not deleted first: the copy replaces it only when written whole.
  output_copy(run, pass.map_file);
}

}  // namespace app
