// Citation counts per place: for each place of geo.dbf, the times cited of
// the patents with an address there and how many of them are top-cited. The
// fractional pass gives each address its share 1/k of the patent, k being
// the patent's number of inventors (or applicants).
#include "app/phases.h"

#include <vector>

#include "platform/number.h"
#include "platform/text.h"

namespace app {

using platform::Number;
using platform::Value;
using platform::ltrim;
using platform::trim;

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

  while (!db.eof()) {
    std::string vword = trim(db.text("word"));
    Number vtc(0);
    Number vobserved(0);

    // The place's patents, in the order of its address rows. The search
    // finds the first key beginning with the name; the keys equal to it
    // come first, so the walk stops at the first longer one ("Paris,
    // FRANCE" is not "Paris, FR").
    std::vector<Value> patents;
    db.select(2);
    db.seek(Value(vword));
    while (platform::text_exact(trim(db.text("city")), vword) && !db.eof()) {
      patents.push_back(db.get("nr"));
      db.skip();
    }

    // A patent missing from ti.dbf lands at the end of file, where every
    // field reads 0: it adds nothing.
    db.select(3);
    db.seek_each(patents, [&] {
      if (pass.fractional) {
        vtc = vtc + db.num("tc") / db.num(v4);  // a count of 0 gives 0
        if (db.deleted()) vobserved = vobserved + Number(1) / db.num(v4);
      } else {
        vtc = vtc + db.num("tc");
        if (db.deleted()) vobserved = vobserved + Number(1);
      }
    });

    db.select(1);
    {
      platform::ErrorNote note("from " + std::to_string(patents.size()) + " address rows of " +
                               address_table(run) + ".dbf");
      db.put(pass.tc, Value(vtc));
      db.put(pass.observed, Value(vobserved));
    }
    Number count = db.num(pass.count), vperc = run.vars.num("vperc");
    platform::ErrorNote note(std::string("from ") + pass.count + " " + ltrim(count) + " x vperc " +
                             ltrim(vperc) + " / 100");
    db.put(pass.expected, Value(count * vperc / Number(100)));
    db.skip();
  }
}

}  // namespace app
