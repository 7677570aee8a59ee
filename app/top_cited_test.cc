/*
 * Tests mark_top_cited, which builds the temp2.dbf copy of the address table with place keys in
 * its city field and sets the deletion marks in ti.dbf. Each test writes the address table and
 * ti.dbf through the PassTest fixture, runs the fractional pass, the whole pass or both, and then
 * reads the marks, the temp2.dbf fields and the error box's codes. The fractional pass is always
 * run before the whole pass, because the whole pass may take the fractional pass's orders and
 * tables from run_.memo.
 */
#include "app/citation_testing.h"

namespace app {
namespace {

using platform::Value;

class TopCitedTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    // geo.dbf is needed by every pass because area 1 is opened on it.
    write_geo({{{"word", "Lyon, FR"}}});
    write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}});
  }

  // Records are numbered P1, P2 and so on in the order given. marked sets each record's deletion
  // mark beforehand, so a test can show that the pass clears old marks.
  void write_times_cited(const std::vector<std::string>& tcs, const std::vector<bool>& marked = {}) {
    std::vector<Patent> rows;
    for (size_t i = 0; i < tcs.size(); ++i) rows.push_back({"P" + std::to_string(i + 1), tcs[i], "1", "1"});
    write_ti(rows, marked);
  }
};

struct MarkCase {
  const char* name;
  std::vector<std::string> tc;
  double vperc;
  // One character for each record in record order: '*' for marked, '.' for unmarked.
  std::string fractional;  // marks after the fractional pass, one per record
  std::string whole;
};

TEST_F(TopCitedTest, MarksTheTopShareAndItsTies) {
  const MarkCase cases[] = {
      // k = round(10 * 25 / 100) = 3: the 9, the 8 and all three 7s.
      {"ties at the cut", {"9", "8", "7", "7", "7", "5", "4", "3", "2", "1"}, 25, "*****.....", "*****....."},
      // k = 0 still marks the most cited patent and its ties.
      {"k zero", {"5", "9", "9"}, 10, ".**", ".**"},
      // k = 4: only two are cited; the whole pass reaches the zeros, all tied.
      {"uncited at the cut", {"4", "2", "0", "0", "0", "0"}, 67, "**....", "******"},
      // k = 5 = N, in no particular record order.
      {"k covers all", {"3", "0", "1", "2", "1"}, 100, "*.***", "*****"},
      {"all uncited", {"0", "0", "0", "0"}, 50, "****", "****"},
      {"empty", {}, 25, "", ""},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_vperc(c.vperc);
    // Marks left by an earlier pass must not survive.
    write_times_cited(c.tc, std::vector<bool>(c.tc.size(), true));
    // Fractional first: the whole pass that follows can reuse what this one kept.
    mark_top_cited(run_, kFractionalPass);
    EXPECT_EQ(marks("ti.dbf"), c.fractional);
    mark_top_cited(run_, kWholePass);
    EXPECT_EQ(marks("ti.dbf"), c.whole);
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(TopCitedTest, LeavesTheTablesAsTheCountsNeedThem) {
  // Oslo comes first in record order, so the positions checked below come from the orders and not
  // from the file order.
  write_addresses("inv.dbf", {{"P2", "Oslo", "", "NO"}, {"P1", "Lyon", "", "FR"}});
  write_times_cited({"1", "7", "3"});
  mark_top_cited(run_, kFractionalPass);
  platform::Engine& db = run_.db;
  EXPECT_EQ(db.selected(), 3);
  EXPECT_EQ(db.alias(), "ti");
  // P2 has the highest tc (7), so it is the one record marked: vtop10 rounds to 1 with the
  // fixture's vperc.
  EXPECT_TRUE(db.seek(Value("P2")));  // ordered by nr now
  EXPECT_TRUE(db.deleted());
  EXPECT_EQ(db.num("vtop10").v, 1.0);
  db.select(2);
  EXPECT_EQ(db.alias(), "temp2");
  // temp2 is at the top of its city index, where "Lyon, FR" sorts before "Oslo, NO".
  EXPECT_EQ(db.recno(), 2);  // Lyon, FR sorts first
  db.select(1);
  EXPECT_EQ(db.alias(), "geo");
  EXPECT_EQ(db.recno(), 1);
}

struct KeyCase {
  Address in;
  std::string key;  // the city field after the pass, trailing blanks stripped
};

TEST_F(TopCitedTest, RewritesCityToThePlaceKey) {
  // In the city field of width 12, a state whose first byte is a blank or a control byte counts as
  // no state. A key longer than 12 bytes is cut to 12, and only case 10 raises error 205, because
  // the byte it loses is not a blank.
  const KeyCase cases[] = {
      {{"1", "Bonn", "NW", "DE"}, "Bonn NW, DE"},
      {{"2", "Paris", "", "FR"}, "Paris, FR"},
      {{"3", "Paris", "    ", "FR"}, "Paris, FR"},
      {{"4", "Paris", " NY", "FR"}, "Paris, FR"},
      {{"5", "Paris", "\x01NY", "FR"}, "Paris, FR"},
      {{"6", " Lyon", "", "FR"}, " Lyon, FR"},     // leading blanks stay
      {{"7", "Paris", "", ""}, "Paris,"},          // stored as "Paris, " padded
      {{"8", "Abcdefghi", "", "X"}, "Abcdefghi, X"},     // exactly 12
      {{"9", "Abcdefghijk", "", ""}, "Abcdefghijk,"},    // one blank too many: cut silently
      {{"10", "Abcdefghij", "", "X"}, "Abcdefghij,"},    // one byte too many: 205, then cut
  };
  std::vector<Address> rows;
  for (const KeyCase& c : cases) rows.push_back(c.in);
  // 12 is the width of the city field.
  write_addresses("inv.dbf", rows, 12);
  write_times_cited({"1"});
  mark_top_cited(run_, kFractionalPass);

  EXPECT_EQ(box_.messages(),
            std::vector<std::string>{"Error 205: character overflow (temp2.city): Abcdefghij (record 10), "
                                     "from inv.dbf city, state and country"});
  dbf_fixture::Read r = dbf_fixture::read("temp2.dbf");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].in.nr);
    EXPECT_EQ(r.field(i, "nr"), cases[i].in.nr + std::string(8 - cases[i].in.nr.size(), ' '));
    std::string want = cases[i].key;
    want.resize(12, ' ');
    EXPECT_EQ(r.field(i, "city"), want);
  }
  // The country is empty, so the ", " is kept and the field is padded with blanks.
  EXPECT_EQ(r.field(6, "city"), "Paris,      ");
  EXPECT_EQ(r.field(9, "city"), "Abcdefghij, ");
}

struct TableChoice {
  const char* v3s;
  const char* city;
};

TEST_F(TopCitedTest, ChoosesTheAddressTableByItsFirstThreeLetters) {
  write_addresses("inv.dbf", {{"P1", "Inventor", "", "X"}});
  write_addresses("ass.dbf", {{"P1", "Applicant", "", "X"}});
  write_times_cited({"1"});
  const TableChoice cases[] = {
      {"inv", "Inventor, X"}, {"invx", "Inventor, X"}, {"ass", "Applicant, X"},
      {"in", "Applicant, X"}, {"", "Applicant, X"},
  };
  for (const TableChoice& c : cases) {
    SCOPED_TRACE(c.v3s);
    run_.vars.set("v3s", Value(c.v3s));
    mark_top_cited(run_, kWholePass);
    EXPECT_EQ(field("temp2.dbf", 0, "city"), c.city);
  }
}

TEST_F(TopCitedTest, ReplacesAnEarlierCopy) {
  // A stale temp2.dbf with two records must be replaced by a copy of inv.dbf's single record.
  write_addresses("temp2.dbf", {{"OLD", "Old", "", "X"}, {"OLD", "Old", "", "X"}});
  write_times_cited({"1"});
  mark_top_cited(run_, kFractionalPass);
  mark_top_cited(run_, kWholePass);
  dbf_fixture::Read r = dbf_fixture::read("temp2.dbf");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(field("temp2.dbf", 0, "city"), "Lyon, FR");
}

TEST_F(TopCitedTest, MissingTablesShowTheBox) {
  struct {
    const char* missing;
  } cases[] = {{"ti.dbf"}, {"inv.dbf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // Each case writes both tables again, because the case before it deleted one of them.
    write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}});
    write_times_cited({"1"});
    std::remove(c.missing);
    box_.seen.clear();
    mark_top_cited(run_, kFractionalPass);
    ASSERT_FALSE(box_.codes().empty());
    EXPECT_EQ(box_.codes().front(), platform::kNoTable);
  }
}

TEST_F(TopCitedTest, AbortLeavesTheTablesReadable) {
  // P2's key "Abcdefghijkl, FR" does not fit in 12 bytes, so the box fires on record 2, before
  // ti.dbf is opened.
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}, {"P2", "Abcdefghijkl", "", "FR"}}, 12);
  write_times_cited({"1", "2"}, {true, false});
  box_.answer_ignore = false;
  EXPECT_THROW(mark_top_cited(run_, kFractionalPass), platform::AbortRun);
  EXPECT_EQ(box_.codes(), std::vector<int>{platform::kFieldOverflow});
  EXPECT_EQ(field("temp2.dbf", 0, "city"), "Lyon, FR");
  // ti.dbf keeps its earlier mark on P1, and temp2's record 1 already holds its key.
  EXPECT_EQ(marks("ti.dbf"), "*.");  // not reached: untouched
  EXPECT_EQ(field("geo.dbf", 0, "word"), "Lyon, FR");
}

}  // namespace
}  // namespace app
