/*
 * Tests run_ztest one record at a time and across both passes. Each case writes geo.dbf, opens it
 * in work area 1, runs the test, and reads back the stored z, the deletion marks and whether the
 * screen was cleared. A line written to the screen beforehand shows the clearing, which happens
 * only when the pooled proportion comes out 0 or 1.
 */
#include "app/citation_testing.h"

namespace app {
namespace {

class ZTestTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    // The marker on row 3 disappears only if run_ztest clears the screen.
    screen_.say(3, 0, "before");
  }
  bool screen_cleared() const { return screen_.text().find("before") == std::string::npos; }
};

struct ZCase {
  const char* n;
  const char* o;
  const char* e;
  bool marked_before;
  const char* z;  // the field text, blanks stripped
  bool marked;
  bool cleared;
};

TEST_F(ZTestTest, OnePlaceAtATime) {
  // For n 100, o 40, e 25: p1 is 0.4 and p2 is 0.25, so the pooled p is 0.325. sqrt(0.325 × 0.675
  // × 2/100) ≈ 0.06624, and z = 0.15 / 0.06624 ≈ 2.265. A count of 0 or below marks the record and
  // keeps the screen; a p of 0 or 1 marks it and clears the screen.
  const ZCase cases[] = {
      {"100", "40", "25", false, "2.265", false, false},
      {"10", "1", "2.5", false, "-0.883", false, false},
      {"3.5", "1.5", "0.875", false, "0.499", false, false},
      {"10", "2", "2", false, "0.000", false, false},      // o = e
      {"10", "0", "-2.5", false, "0.000", false, false},   // negative level: p < 0
      {"0", "3", "1", false, "", true, false},             // not tested, screen kept
      {"-1", "3", "1", false, "", true, false},
      {"5", "0", "0", false, "", true, true},              // p = 0
      {"2", "3", "1", false, "", true, true},              // p = 1
      {"2", "3", "1", true, "", true, true},               // already marked
      {"100", "40", "25", true, "2.265", true, false},     // a mark does not stop the test
  };
  for (const ZCase& c : cases) {
    SCOPED_TRACE(std::string("n=") + c.n + " o=" + c.o + " e=" + c.e);
    write_geo({{{"wordcount", c.n}, {"observed", c.o}, {"expected", c.e}}}, {c.marked_before});
    run_.db.select(1);
    run_.db.use("geo");
    // Written again for each case, since the previous case may have cleared it.
    screen_.say(3, 0, "before");
    run_ztest(run_, kFractionalPass);
    EXPECT_TRUE(run_.db.eof());
    run_.db.close_all();
    EXPECT_EQ(field("geo.dbf", 0, "zscore"), c.z);
    EXPECT_EQ(marks("geo.dbf"), c.marked ? "*" : ".");
    EXPECT_EQ(screen_cleared(), c.cleared);
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(ZTestTest, WholePassUsesItsOwnFields) {
  write_geo({
      {{"wordcount", "100"}, {"observed", "40"}, {"expected", "25"}, {"iwordc", "10"}, {"iobs", "1"},
       {"iexp", "2.5"}},
      {{"wordcount", "0"}, {"iwordc", "10"}, {"iobs", "1"}, {"iexp", "2.5"}},
  });
  run_.db.select(1);
  run_.db.use("geo");
  run_ztest(run_, kFractionalPass);
  run_ztest(run_, kWholePass);
  run_.db.close_all();
  EXPECT_EQ(field("geo.dbf", 0, "zscore"), "2.265");
  // iwordc 10, iobs 1 and iexp 2.5 are the second single-record case, so izscore is -0.883 on both
  // records.
  EXPECT_EQ(field("geo.dbf", 0, "izscore"), "-0.883");
  // Rejected by the fractional pass, tested by the whole one, marked once.
  EXPECT_EQ(field("geo.dbf", 1, "zscore"), "");
  EXPECT_EQ(field("geo.dbf", 1, "izscore"), "-0.883");
  EXPECT_EQ(marks("geo.dbf"), ".*");
  EXPECT_FALSE(screen_cleared());
}

TEST_F(ZTestTest, EmptyTableDoesNothing) {
  write_geo({});
  run_.db.select(1);
  run_.db.use("geo");
  run_ztest(run_, kFractionalPass);
  EXPECT_FALSE(screen_cleared());
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(ZTestTest, ZTooWideShowsTheBoxAndStaysBlank) {
  // A negative level: o + e = 0.001 leaves p tiny and z near 6300.
  write_geo({{{"wordcount", "100000"}, {"observed", "100"}, {"expected", "-99.999"}},
             {{"wordcount", "100"}, {"observed", "40"}, {"expected", "25"}}});
  run_.db.select(1);
  run_.db.use("geo");
  run_ztest(run_, kFractionalPass);
  run_.db.close_all();
  // The overflow shows in the box once and leaves that field blank; the walk still goes on and
  // tests the next record.
  EXPECT_EQ(box_.codes(), std::vector<int>{platform::kFieldOverflow});
  EXPECT_EQ(field("geo.dbf", 0, "zscore"), "");
  EXPECT_EQ(field("geo.dbf", 1, "zscore"), "2.265");
}

}  // namespace
}  // namespace app
