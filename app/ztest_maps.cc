// The z-test point files for the map-drawing service: one row per place with
// at least vsize patents, in descending patent count, coloured by the sign
// and size of z, with one asterisk per level of significance.
#include "app/capture.h"
#include "app/field.h"
#include "app/map_rows.h"
#include "app/phases.h"

#include <cmath>

#include "platform/field_codec.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::ltrim;
using platform::Number;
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
  filter_by_sample_size(db);
  db.go_top();
  open_capture(run);
  run.out.line("type,latitude,longitude,name,desc,color,n,width,end_track");
  int count = db.field_pos(pass.count);
  platform::KeyExpr key = [&db, &pass, count] {
    return platform::Value(-(count >= 0 ? db.num_at(count) : db.num(pass.count)));
  };
  if (count >= 0 && (db.field_def(count).type == 'N' || db.field_def(count).type == 'F')) {
    // The key of each record from its stored bytes, without moving to it.
    db.create_index(key, pass.order_index, [&db, count](long r) { return -platform::read_numeric(db.stored_in(r, count)); });
  } else {
    db.create_index(key, pass.order_index);
  }
  // Fields by position, the line in one buffer.
  Field zscore(db, pass.zscore), expected(db, pass.expected), observed(db, pass.observed);
  Field patcount_in(db, "patcount"), word(db, "word"), latit(db, "latit"), longit(db, "longit");
  std::string scratch, vword, vstring, vperc;
  bool vperc_read = false;
  while (!db.eof()) {
    double z = zscore.num().v;
    double e = expected.num().v;
    Colour c = colour_of(z, e);
    int vsign = c.sign;
    if (std::fabs(z) > 2.576 && e >= 5) vsign = 2;
    if (std::fabs(z) > 3.29 && e >= 5) vsign = 3;
    Number patcount = patcount_in.num();
    Number vwidth = platform::num_log(patcount + Number(1));
    vword.assign(word.text(scratch));
    semicolons_for_commas(vword);
    vstring.assign("W,");
    platform::append_str(vstring, latit.num());
    vstring += ',';
    platform::append_str(vstring, longit.num());
    vstring += ',';
    append_trimmed(vstring, vword);
    vstring += ",N of patents = ";
    platform::append_str(vstring, patcount);
    if (!vperc_read) {
      // A defined vperc is the same on every row: read at the first. An
      // undefined one is read (and reported) on every row.
      vperc = ltrim(run.vars.num("vperc"));
      vperc_read = run.vars.has("vperc");
    }
    vstring.append("; top-").append(vperc).append("% (obs/exp)=(");
    platform::append_str(vstring, observed.num(), 5, pass.observed_decimals);
    vstring += '/';
    platform::append_str(vstring, expected.num(), 5, 1);
    vstring.append(")").append(static_cast<size_t>(vsign), '*').append(",").append(c.name).append(",");
    platform::append_str(vstring, vwidth);
    vstring += ",,";
    run.out.line(vstring);
    db.skip();
  }
  close_capture(run);
  // Not deleted first: the copy replaces it only when written whole.
  output_copy(run, pass.map_file);
}

}  // namespace app
