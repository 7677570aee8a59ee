// The join against the model it replaces: a search per place in temp2.dbf's
// city order, a walk while the key is the name, and a search per row in
// ti.dbf's nr order, the fields read by name. And the whole pass's reuse of
// the join and of ti.dbf's orders against a whole pass that makes them all
// again: the same sums and the same index files, whatever changes between
// the passes.
#include "app/citation_join.h"

#include "app/citation_testing.h"
#include "platform/text.h"

namespace app {
namespace {

using platform::Number;
using platform::Value;

class CitationJoinTest : public PassTest {
 protected:
  // The model: what a search per place sums for this name, as the pass
  // did it before the join.
  PlaceSums model(const CitationPass& pass, const std::string& name, const std::string& count) {
    platform::Engine& db = run_.db;
    std::vector<Value> patents;
    db.select(2);
    db.seek(Value(name));
    while (!db.eof() && platform::trim(db.text("city")) == name) {
      patents.push_back(db.get("nr"));
      db.skip();
    }
    PlaceSums s;
    s.rows = patents.size();
    db.select(3);
    for (const Value& nr : patents) {
      db.seek(nr);
      Number tc = db.num("tc"), k = db.num(count);
      if (pass.fractional) {
        s.vtc = s.vtc + tc / k;
        if (db.deleted()) s.vobserved = s.vobserved + Number(1) / k;
      } else {
        s.vtc = s.vtc + tc;
        if (db.deleted()) s.vobserved = s.vobserved + Number(1);
      }
    }
    db.select(1);
    return s;
  }

  static void expect_same(const PlaceSums& got, const PlaceSums& want) {
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.vtc.v, want.vtc.v);  // the same additions in the same order: equal bits
    EXPECT_EQ(got.vtc.dec, want.vtc.dec);
    EXPECT_EQ(got.vobserved.v, want.vobserved.v);
    EXPECT_EQ(got.vobserved.dec, want.vobserved.dec);
  }
};

TEST_F(CitationJoinTest, SumsWhatASearchPerPlaceSums) {
  set_vperc(40);  // k = round(10 * 40 / 100) = 4 top-cited, and their ties
  write_ti({{"P1", "10", "3", "1"},
            {"P2", "12", "0", "2"},
            {"P3", "1", "1", "1"},
            {"P4", "0", "2", "1"},
            {"P5", "7", "4", "3"},
            {"P2", "99", "9", "9"},  // a second P2: the search finds the first
            {"P6", "7", "1", "1"},
            {"P7", "3", "5", "1"},
            {"P8", "2", "2", "2"},
            {"P9", "5", "3", "1"}});
  const std::string exact(16, 'x');  // "xxx..., NL" fills the 20 bytes of city
  write_addresses("inv.dbf",
                  {
                      {"P1", "Eindhoven", "", "NL"},
                      {"P5", "Lyon", "", "FR"},
                      {"P1", "Lyon", "", "FR"},
                      {"P2", "Lyon", "", "FR"},
                      {"PX", "Lyon", "", "FR"},            // not in ti.dbf
                      {"P3", "Paris", "", "FR"},
                      {"P4", "Paris", "", "FR\x01"},       // sorts before "Paris, FR": no row for Paris
                      {"P6", "Oslo", "", "NO  \x02x"},     // blanks, then a byte below them: no row for Oslo
                      {"P6", "Oslo", "", "NO"},
                      {"P7", "Boston", "MA", "US"},
                      {"P8", "Boston", " MA", "US"},       // a state with a leading blank is no state
                      {"P9", exact, "", "NL"},
                      {"P9", "Rome", "", "IT"},            // a place geo.dbf does not name
                      {"P3", "", "", ""},                  // key ", "
                      {"P2", "Lyon", "", "FR"},
                  },
                  20);
  write_geo({{{"word", "Lyon, FR"}},
             {{"word", "Paris, FR"}},
             {{"word", "Oslo, NO"}},
             {{"word", "Boston MA, US"}},
             {{"word", "Boston, US"}},
             {{"word", exact + ", NL"}},       // as wide as the key
             {{"word", exact + ", NL, more"}},  // wider than the key
             {{"word", "Eindhoven, NL"}},
             {{"word", "Lyon, FR"}},  // named twice
             {{"word", "Nowhere, XX"}},
             {{"word", ","}},
             {{"word", ""}}});
  mark_top_cited(run_, kFractionalPass);
  ASSERT_TRUE(box_.codes().empty());
  platform::Engine& db = run_.db;
  ASSERT_TRUE(CitationJoin::joinable(db));
  CitationJoin join;
  join.make(db);
  for (const CitationPass* pass : {&kFractionalPass, &kWholePass}) {
    SCOPED_TRACE(pass->name);
    std::string count = pass->fractional ? "nrinv" : "tc";
    db.select(3);
    TiColumns ti(db, "tc", count);
    ASSERT_TRUE(ti.ok());
    std::vector<PlaceSums> all = join.sum(*pass, ti);
    db.select(1);
    for (long r = 1; r <= db.lastrec(); ++r) {
      db.go_to(r);
      std::string name = platform::trim(db.text("word"));
      SCOPED_TRACE(name);
      PlaceSums got;
      ASSERT_TRUE(join.sums(name, all, &got));
      expect_same(got, model(*pass, name, count));
    }
    // A name geo.dbf did not hold when the join was made is searched.
    PlaceSums unknown;
    EXPECT_FALSE(join.sums("Rome, IT", all, &unknown));
  }
  // The model's sums are not all empty: the cases above have teeth.
  EXPECT_EQ(model(kWholePass, "Lyon, FR", "tc").rows, 5u);
  EXPECT_EQ(model(kWholePass, "Paris, FR", "tc").rows, 0u);
  EXPECT_EQ(model(kWholePass, "Oslo, NO", "tc").rows, 0u);
  EXPECT_EQ(model(kWholePass, exact + ", NL", "tc").rows, 1u);
  EXPECT_TRUE(box_.codes().empty());
}

// Both passes, once with everything the whole pass may keep and once with
// a memo emptied before it (everything made again): geo.dbf's sums and the
// index files must be the same bytes, whatever ti.dbf became in between.
TEST_F(CitationJoinTest, WholePassReuseAgainstAllMadeAgain) {
  const std::vector<Patent> ti = {{"P1", "10", "2", "1"}, {"P2", "4", "1", "1"}, {"P3", "4", "3", "1"},
                                  {"P4", "0", "1", "1"},  {"P5", "8", "2", "2"}};
  struct Case {
    const char* what;
    std::function<void()> between;  // after the fractional pass
    int orders_taken;               // of tc and nr, with the memo kept
  };
  const Case cases[] = {
      {"nothing changed", [] {}, 2},
      {"a times cited changed", [&] {
         std::vector<Patent> t = ti;
         t[1].tc = "40";
         write_ti(t);
       }, 1},
      {"two patent numbers swapped", [&] {
         std::vector<Patent> t = ti;
         std::swap(t[0].nr, t[2].nr);
         write_ti(t);
       }, 1},
      {"the same times cited in a wider field", [&] {
         dbf_fixture::Table t({{"nr", 'C', 8, 0}, {"tc", 'N', 9, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
         for (const Patent& p : ti) t.add({p.nr, p.tc, p.nrinv, p.nrass});
         ASSERT_TRUE(t.write("ti.dbf"));
       }, 1},
      {"a patent added", [&] {
         std::vector<Patent> t = ti;
         t.push_back({"P6", "30", "1", "1"});
         write_ti(t);
       }, 0},
      {"an error box in between",
       [] { platform::raise(platform::kFieldOverflow, "numeric overflow", "geo.zscore"); }, 0},
  };
  auto run_both = [&](const Case& c, bool keep_memo) {
    run_.db.close_all();
    run_.memo = CitationMemo();
    box_.seen.clear();
    set_vperc(40);
    write_ti(ti);
    write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"},
                                {"P2", "Oslo", "", "NO"},
                                {"P3", "Lyon", "", "FR"},
                                {"P5", "Oslo", "", "NO"},
                                {"P6", "Lyon", "", "FR"},
                                {"P4", "Oslo", "", "NO"}});
    write_geo({{{"word", "Lyon, FR"}}, {{"word", "Oslo, NO"}}});
    mark_top_cited(run_, kFractionalPass);
    count_citations(run_, kFractionalPass);
    c.between();
    if (!keep_memo) run_.memo = CitationMemo();
    mark_top_cited(run_, kWholePass);
    count_citations(run_, kWholePass);
    int taken = run_.memo.orders_taken();
    run_.db.close_all();
    std::vector<std::string> files;
    for (const char* f : {"geo.dbf", "tc.idx", "nr.idx", "city.idx", "temp2.dbf", "ti.dbf"}) files.push_back(slurp(f));
    return std::make_pair(taken, files);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto kept = run_both(c, true);
    std::vector<int> boxes = box_.codes();
    auto made = run_both(c, false);
    EXPECT_EQ(kept.first, c.orders_taken);
    EXPECT_EQ(made.first, 0);
    EXPECT_EQ(boxes, box_.codes());
    const char* names[] = {"geo.dbf", "tc.idx", "nr.idx", "city.idx", "temp2.dbf", "ti.dbf"};
    for (size_t i = 0; i < kept.second.size(); ++i) EXPECT_EQ(kept.second[i], made.second[i]) << names[i];
  }
}

}  // namespace
}  // namespace app
