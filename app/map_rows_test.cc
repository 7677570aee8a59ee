#include "app/map_rows.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/phase_env.h"

namespace {

using platform::Number;
using platform::Value;

// What the filter must keep: the places a walk visits under it and the error
// boxes it raises, in order, are those of the filter read by name on every
// test, as the stored expression "patcount >=vsize" reads.
class SampleSizeFilter : public phase_env::PhaseEnv {
 protected:
  struct Walk {
    std::vector<long> visited;
    std::vector<std::string> boxes;
  };

  // A walk from the top under the filter; between steps, step(i) may change
  // the memory variables.
  Walk walk(const std::function<void(int)>& step = {}) {
    platform::Engine& db = run_.db;
    box_.seen.clear();
    Walk w;
    int i = 0;
    for (db.go_top(); !db.eof(); db.skip()) {
      w.visited.push_back(db.recno());
      if (step) step(i++);
    }
    w.boxes = box_.messages();
    return w;
  }

  // The same walk under the fast filter and under the filter by name.
  void expect_same_walk(const std::string& what, const std::function<void()>& set_up,
                        const std::function<void(int)>& step = {}) {
    platform::Engine& db = run_.db;
    set_up();
    app::filter_by_sample_size(db);
    Walk fast = walk(step);
    set_up();
    db.set_filter([&db] { return db.num("patcount") >= db.num("vsize"); }, "patcount >=vsize");
    Walk model = walk(step);
    EXPECT_EQ(fast.visited, model.visited) << what;
    EXPECT_EQ(fast.boxes, model.boxes) << what;
  }

  void open(const dbf_fixture::Table& t) {
    t.write("geo.dbf");
    run_.db.select(1);
    run_.db.use("geo");
  }

  // Patcounts as stored: right-aligned, blank, left-aligned, signed.
  dbf_fixture::Table places() {
    dbf_fixture::Table g = phase_env::geo_table();
    for (const char* p : {"     5", "", "    12", "4     ", "     0", "    -3", "   4.6", "  1000", "     4"}) {
      phase_env::add_geo_row(g, "1", "2", "Place", "", p);
    }
    return g;
  }
};

TEST_F(SampleSizeFilter, VisitsWhatTheFilterByNameVisits) {
  open(places());
  for (double vsize : {0.0, 4.0, 4.6, 5.0, 13.0, -5.0, 2000.0}) {
    expect_same_walk("vsize " + std::to_string(vsize),
                     [&] { run_.vars.set("vsize", Value(Number(vsize))); });
  }
}

// vsize is a memory variable read at every test: a change between two steps
// holds from the next test on, however it is made.
TEST_F(SampleSizeFilter, ReadsVsizeAgainWhenItChanges) {
  open(places());
  auto start = [&] { run_.vars.set("vsize", Value(Number(4))); };
  expect_same_walk("raised, lowered", start,
                   [&](int i) { run_.vars.set("vsize", Value(Number(i % 2 ? 3 : 12))); });
  expect_same_walk("set under another spelling", start,
                   [&](int i) { run_.vars.set(" VSIZE", Value(Number(i == 1 ? 100 : 0))); });
  expect_same_walk("another variable set", start,
                   [&](int i) { run_.vars.set("vother", Value(Number(i))); });
  expect_same_walk("all cleared, then set again", start, [&](int i) {
    run_.vars.clear();
    if (i > 1) run_.vars.set("vsize", Value(Number(0)));
  });
}

// An undefined or non-numeric vsize is reported at every test, as reading it
// by name reports it; a patcount that is text or no field at all likewise.
TEST_F(SampleSizeFilter, ErrorsAtEveryTestAsByName) {
  open(places());
  expect_same_walk("undefined", [&] { run_.vars.clear(); });
  expect_same_walk("text", [&] { run_.vars.set("vsize", Value("5")); });
  expect_same_walk("text, then a number", [&] { run_.vars.set("vsize", Value("5")); },
                   [&](int i) { run_.vars.set("vsize", i == 2 ? Value(Number(5)) : Value("5")); });
  EXPECT_FALSE(box_.seen.empty());

  dbf_fixture::Table text({{"word", 'C', 10, 0}, {"patcount", 'C', 4, 0}});
  text.add({"a", "5"});
  text.add({"b", "1"});
  open(text);
  expect_same_walk("patcount a text field", [&] { run_.vars.set("vsize", Value(Number(2))); });

  dbf_fixture::Table none({{"word", 'C', 10, 0}});
  none.add({"a"});
  none.add({"b"});
  open(none);
  expect_same_walk("patcount a memory variable", [&] {
    run_.vars.set("vsize", Value(Number(2)));
    run_.vars.set("patcount", Value(Number(3)));
  });
}

// A table with a vsize field reads the field, record by record.
TEST_F(SampleSizeFilter, VsizeFieldReadFromTheRecord) {
  dbf_fixture::Table t({{"patcount", 'N', 6, 0}, {"vsize", 'N', 4, 0}});
  t.add({"5", "4"});
  t.add({"5", "6"});
  t.add({"", ""});
  t.add({"7", "7"});
  open(t);
  expect_same_walk("vsize field", [&] { run_.vars.set("vsize", Value(Number(100))); });
  run_.vars.set("vsize", Value(Number(100)));
  app::filter_by_sample_size(run_.db);
  EXPECT_EQ(walk().visited, (std::vector<long>{1, 3, 4}));
}

}  // namespace
