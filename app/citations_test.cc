/*
 * Checks count_citations end to end on small tables written to disk. Each test writes ti.dbf, an
 * address table and geo.dbf, runs mark_top_cited and then count_citations for one or both passes,
 * and reads the sums back from geo.dbf as trimmed field text. Error boxes are recorded by box_.
 * The tests expect the pass to go on after a box unless answer_ignore is cleared, and then to stop
 * at the first box with AbortRun.
 */
#include "app/citation_testing.h"

namespace app {
namespace {

using platform::Value;

class CitationsTest : public PassTest {
 protected:
  // Each count_citations follows its own mark_top_cited. The whole pass comes second, so it can
  // take over the join the fractional pass left in run_.memo.
  void both_passes() {
    mark_top_cited(run_, kFractionalPass);
    count_citations(run_, kFractionalPass);
    mark_top_cited(run_, kWholePass);
    count_citations(run_, kWholePass);
  }
};

// The field texts one geo.dbf record should hold: the fractional sums first, then the whole pass's
// itc, iobs and iexp.
struct Sums {
  const char* word;
  const char* tc;
  const char* observed;
  const char* expected;
  const char* itc;
  const char* iobs;
  const char* iexp;
};

TEST_F(CitationsTest, SumsPerPlaceInBothPasses) {
  set_vperc(50);
  // k = round(4 * 50 / 100) = 2: P2 and P1 are top-cited.
  write_ti({{"P1", "10", "3", "1"}, {"P2", "12", "0", "1"}, {"P3", "1", "1", "1"}, {"P4", "0", "2", "1"}});
  // Eindhoven gets P1's 10 / 3 = 3.333 and, since P1 is top-cited, 1 / 3 = 0.333 observed; Lyon's
  // two P1 rows double that. Oslo's P2 has nrinv 0, so its quotients read 0, while the whole pass
  // gives 12 and 1. P9 is missing from ti.dbf and adds nothing. Paris is keyed "Paris, FRANCE" and
  // misses "Paris, FR".
  write_addresses("inv.dbf", {
                                 {"P1", "Eindhoven", "", "NL"},
                                 {"P1", "Lyon", "", "FR"},
                                 {"P1", "Lyon", "", "FR"},  // two of its three inventors
                                 {"P1", "Paris", "", "FRANCE"},
                                 {"P2", "Oslo", "", "NO"},   // nrinv 0
                                 {"P9", "Rome", "", "IT"},   // not in ti.dbf
                                 {"P3", "Boston", "MA", "US"},
                             });
  // Expected is count x vperc / 100: Lyon's wordcount 3.5 gives 1.750 and its iwordc 7 gives
  // 3.500. Nowhere, XX has no address row, so it gets only its expected 4.000.
  write_geo({
      {{"word", "Eindhoven, NL"}, {"wordcount", "10"}, {"iwordc", "10"}},
      {{"word", "Lyon, FR"}, {"wordcount", "3.5"}, {"iwordc", "7"}},
      {{"word", "Oslo, NO"}, {"wordcount", "1"}, {"iwordc", "1"}},
      {{"word", "Rome, IT"}, {"wordcount", "2"}, {"iwordc", "2"}},
      {{"word", "Paris, FR"}, {"wordcount", "4"}, {"iwordc", "4"}},
      {{"word", "Boston MA, US"}, {"wordcount", "0.25"}, {"iwordc", "1"}},
      {{"word", "Nowhere, XX"}, {"wordcount", "8"}, {"iwordc", "8"}},
  });
  both_passes();
  const Sums want[] = {
      {"Eindhoven, NL", "3.333", "0.333", "5.000", "10.000", "1.000", "5.000"},
      {"Lyon, FR", "6.667", "0.667", "1.750", "20.000", "2.000", "3.500"},
      {"Oslo, NO", "0.000", "0.000", "0.500", "12.000", "1.000", "0.500"},
      {"Rome, IT", "0.000", "0.000", "1.000", "0.000", "0.000", "1.000"},
      {"Paris, FR", "0.000", "0.000", "2.000", "0.000", "0.000", "2.000"},
      {"Boston MA, US", "1.000", "0.000", "0.125", "1.000", "0.000", "0.500"},
      {"Nowhere, XX", "0.000", "0.000", "4.000", "0.000", "0.000", "4.000"},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].word);
    EXPECT_EQ(field("geo.dbf", i, "word"), want[i].word);
    EXPECT_EQ(field("geo.dbf", i, "tc"), want[i].tc);
    EXPECT_EQ(field("geo.dbf", i, "observed"), want[i].observed);
    EXPECT_EQ(field("geo.dbf", i, "expected"), want[i].expected);
    EXPECT_EQ(field("geo.dbf", i, "itc"), want[i].itc);
    EXPECT_EQ(field("geo.dbf", i, "iobs"), want[i].iobs);
    EXPECT_EQ(field("geo.dbf", i, "iexp"), want[i].iexp);
  }
  // Afterwards v4 names the inventors' count field, and area 1 is left selected at end of file.
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(run_.vars.text("v4"), "nrinv");
  EXPECT_EQ(run_.db.selected(), 1);
  EXPECT_TRUE(run_.db.eof());
}

TEST_F(CitationsTest, ApplicantsReadTheirOwnTableAndCount) {
  run_.vars.set("v3s", Value("ass"));
  // With v3s "ass", only ass.dbf is read and nrass divides: Oslo gets 10 / 4 = 2.500 and observed
  // 1 / 4. Lyon, which is only in inv.dbf, stays 0.
  write_ti({{"P1", "10", "5", "4"}});
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}});
  write_addresses("ass.dbf", {{"P1", "Oslo", "", "NO"}});
  write_geo({{{"word", "Lyon, FR"}}, {{"word", "Oslo, NO"}}});
  both_passes();
  EXPECT_EQ(field("geo.dbf", 0, "tc"), "0.000");
  EXPECT_EQ(field("geo.dbf", 1, "tc"), "2.500");
  EXPECT_EQ(field("geo.dbf", 1, "observed"), "0.250");
  EXPECT_EQ(field("geo.dbf", 1, "itc"), "10.000");
  EXPECT_EQ(run_.vars.text("v4"), "nrass");
}

// A place gets the rows the search for its name lands on while their key
// is exactly its name, patent numbers stored as text or as numbers.
TEST_F(CitationsTest, PlacesFindTheRowsKeyedByTheirName) {
  // Runs once with patent numbers of type C and once with type N, so the lookup must match both
  // kinds.
  for (char nr_type : {'C', 'N'}) {
    SCOPED_TRACE(nr_type == 'C' ? "numbers as text" : "numbers as numbers");
    run_.db.close_all();
    dbf_fixture::Table ti({{"nr", nr_type, 8, 0}, {"tc", 'N', 8, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
    for (const char* row : {"1", "2", "3"}) ti.add({row, std::string(1, char('0' + 2 * (row[0] - '0'))), "2", "1"});
    ASSERT_TRUE(ti.write("ti.dbf"));  // tc 2, 4, 6
    dbf_fixture::Table inv(
        {{"nr", nr_type, 8, 0}, {"city", 'C', 12, 0}, {"state", 'C', 4, 0}, {"country", 'C', 10, 0}});
    inv.add({"3", "Lyon", "", "FR"});
    inv.add({"1", "Paris", "", "FR\x01"});  // sorts before "Paris, FR": that place gets nothing
    inv.add({"2", "Paris", "", "FR"});
    // Lyon's rows are patents 3, 1 and 9 in record order; patent 9 is absent from ti.dbf.
    inv.add({"1", "Lyon", "", "FR"});
    inv.add({"9", "Lyon", "", "FR"});  // no such patent
    ASSERT_TRUE(inv.write("inv.dbf"));
    // Lyon, FR appears twice, and each record gets the full sums. The bare "Lyon" matches no key
    // exactly and gets 0.
    write_geo({{{"word", "Lyon, FR"}}, {{"word", "Paris, FR"}}, {{"word", "Lyon, FR"}}, {{"word", "Lyon"}}});
    mark_top_cited(run_, kFractionalPass);
    count_citations(run_, kFractionalPass);
    run_.db.close_all();
    EXPECT_TRUE(box_.codes().empty());
    // Lyon: 6 / 2 + 2 / 2, in record order; twice, once per record.
    for (size_t rec : {0, 2}) EXPECT_EQ(field("geo.dbf", rec, "tc"), "4.000");
    EXPECT_EQ(field("geo.dbf", 1, "tc"), "0.000");
    EXPECT_EQ(field("geo.dbf", 3, "tc"), "0.000");
  }
}

TEST_F(CitationsTest, DeletedPlacesStillGetTheirSums) {
  write_ti({{"P1", "4", "2", "1"}});
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}});
  // The deleted geo record is still summed: tc 4 / 2, itc 4, and iexp 4 x 25 / 100 = 1. Its
  // deletion mark stays.
  write_geo({{{"word", "Lyon, FR"}, {"iwordc", "4"}}}, {true});
  both_passes();
  EXPECT_EQ(field("geo.dbf", 0, "tc"), "2.000");
  EXPECT_EQ(field("geo.dbf", 0, "itc"), "4.000");
  EXPECT_EQ(field("geo.dbf", 0, "iexp"), "1.000");
  EXPECT_EQ(marks("geo.dbf"), "*");
}

TEST_F(CitationsTest, ValuesTooWideLeaveTheFieldBlank) {
  // expected = 5000 * 25 / 100 = 1250; the citation sum reaches 1000000.
  write_ti({{"P1", "999999", "1", "1"}, {"P2", "1", "1", "1"}});
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}, {"P2", "Lyon", "", "FR"}});
  write_geo({{{"word", "Lyon, FR"}, {"wordcount", "5000"}, {"iwordc", "2"}}});
  mark_top_cited(run_, kFractionalPass);
  count_citations(run_, kFractionalPass);
  // Each overflow box names the field, the place and its record, then what the value came from:
  // the address row count for tc, and count x vperc for expected.
  EXPECT_EQ(box_.messages(),
            (std::vector<std::string>{
                "Error 205: numeric overflow (geo.tc): Lyon, FR (record 1), from 2 address rows of inv.dbf",
                "Error 205: numeric overflow (geo.expected): Lyon, FR (record 1), from wordcount 5000.00000 x "
                "vperc 25 / 100"}));
  dbf_fixture::Read r = dbf_fixture::read("geo.dbf");
  ASSERT_TRUE(r.ok) << r.error;
  // An overflowed field is left as blanks at its width, 10 for tc and 7 for expected. Observed,
  // 1.000, fits and is written.
  EXPECT_EQ(r.field(0, "tc"), std::string(10, ' '));
  EXPECT_EQ(r.field(0, "expected"), std::string(7, ' '));
  EXPECT_EQ(r.field(0, "observed"), "  1.000");
}

TEST_F(CitationsTest, CountFieldThatDoesNotExist) {
  // v3s "xyz" makes v4 "nrxyz", a field ti.dbf lacks, so each read of the count raises an
  // undefined-variable box.
  run_.vars.set("v3s", Value("xyz"));
  write_ti({{"P1", "4", "2", "1"}, {"P2", "3", "1", "1"}});
  write_addresses("ass.dbf", {{"P1", "Lyon", "", "FR"}, {"P2", "Lyon", "", "FR"}});
  write_geo({{{"word", "Lyon, FR"}}});
  mark_top_cited(run_, kFractionalPass);
  count_citations(run_, kFractionalPass);
  // Once per read: twice for the top-cited P1, once for P2. Ignored, the
  // count reads as nothing and the quotients are 0.
  EXPECT_EQ(box_.codes(), std::vector<int>(3, platform::kUndefinedVariable));
  EXPECT_EQ(field("geo.dbf", 0, "tc"), "0.000");

  // In this round the first box aborts the pass, and the tables written so far must still read
  // back.
  box_.answer_ignore = false;
  box_.seen.clear();
  mark_top_cited(run_, kFractionalPass);
  EXPECT_THROW(count_citations(run_, kFractionalPass), platform::AbortRun);
  EXPECT_EQ(box_.codes(), std::vector<int>{platform::kUndefinedVariable});
  // Every table stays readable, and ti.dbf keeps its valid marks.
  EXPECT_EQ(marks("ti.dbf"), "*.");
  EXPECT_EQ(field("temp2.dbf", 0, "city"), "Lyon, FR");
  EXPECT_EQ(field("geo.dbf", 0, "word"), "Lyon, FR");
}

TEST_F(CitationsTest, AbortOnOverflowKeepsTheWritesBefore) {
  // Lyon is written in full (expected 1 x 25 / 100 = 0.250). Then Oslo's expected 9000 x 25 / 100
  // = 2250.000 overflows and aborts the pass; Oslo's tc 4.000, written before it, stays.
  write_ti({{"P1", "4", "1", "1"}});
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}, {"P1", "Oslo", "", "NO"}});
  write_geo({{{"word", "Lyon, FR"}, {"wordcount", "1"}}, {{"word", "Oslo, NO"}, {"wordcount", "9000"}}});
  box_.answer_ignore = false;
  mark_top_cited(run_, kFractionalPass);
  EXPECT_THROW(count_citations(run_, kFractionalPass), platform::AbortRun);
  EXPECT_EQ(field("geo.dbf", 0, "expected"), "0.250");
  EXPECT_EQ(field("geo.dbf", 1, "tc"), "4.000");
  EXPECT_EQ(field("geo.dbf", 1, "expected"), "");
  EXPECT_EQ(marks("ti.dbf"), "*");
}

// Patent numbers held as text in one table and as numbers in the other never
// match: each pass says so once, before its first search. Ignored, the pass
// goes on and finds nothing; widths alone do not matter.
TEST_F(CitationsTest, PatentNumbersOfDifferentKinds) {
  // One case per pairing of nr field definitions. subject is the subject the box should show, and
  // itc is the whole pass's sum for Lyon.
  struct Case {
    const char* what;
    dbf_fixture::Field addresses_nr, ti_nr;
    const char* subject;  // of the box, "" for none
    const char* itc;
  };
  const Case cases[] = {
      {"text and number", {"nr", 'C', 8, 0}, {"nr", 'N', 8, 0}, "temp2.nr (C) and ti.nr (N)", "0.000"},
      {"number and text", {"nr", 'N', 8, 0}, {"nr", 'C', 8, 0}, "temp2.nr (N) and ti.nr (C)", "0.000"},
      {"texts of other widths", {"nr", 'C', 6, 0}, {"nr", 'C', 12, 0}, "", "10.000"},
      {"numbers of other widths", {"nr", 'N', 5, 0}, {"nr", 'N', 10, 0}, "", "10.000"},
      {"numbers, one with decimals", {"nr", 'N', 9, 2}, {"nr", 'F', 10, 0}, "", "10.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_.db.close_all();
    box_.seen.clear();
    dbf_fixture::Table ti({c.ti_nr, {"tc", 'N', 8, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
    ti.add({"123", "10", "1", "1"});
    ti.add({"456", "4", "1", "1"});
    ASSERT_TRUE(ti.write("ti.dbf"));
    dbf_fixture::Table inv({c.addresses_nr, {"city", 'C', 20, 0}, {"state", 'C', 4, 0}, {"country", 'C', 4, 0}});
    inv.add({"123", "Lyon", "", "FR"});
    ASSERT_TRUE(inv.write("inv.dbf"));
    write_geo({{{"word", "Lyon, FR"}, {"wordcount", "1"}, {"iwordc", "1"}}, {{"word", "Oslo, NO"}}});
    both_passes();
    run_.db.close_all();
    if (*c.subject == '\0') {
      EXPECT_TRUE(box_.codes().empty());
    } else {
      EXPECT_EQ(box_.codes(), std::vector<int>(2, platform::kTypeMismatch));  // one per pass
      EXPECT_EQ(box_.subjects(), std::vector<std::string>(2, c.subject));
    }
    EXPECT_EQ(field("geo.dbf", 0, "itc"), c.itc);
  }
}

// Abort at the mismatch ends the run before any place gets its sums.
TEST_F(CitationsTest, AbortAtPatentNumbersOfDifferentKinds) {
  // ti.nr is numeric while write_addresses stores nr as text, so the check fires before the first
  // place is summed.
  dbf_fixture::Table ti({{"nr", 'N', 8, 0}, {"tc", 'N', 8, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
  ti.add({"123", "10", "1", "1"});
  ASSERT_TRUE(ti.write("ti.dbf"));
  write_addresses("inv.dbf", {{"123", "Lyon", "", "FR"}});
  write_geo({{{"word", "Lyon, FR"}, {"wordcount", "1"}}});
  box_.answer_ignore = false;
  mark_top_cited(run_, kFractionalPass);
  EXPECT_THROW(count_citations(run_, kFractionalPass), platform::AbortRun);
  EXPECT_EQ(box_.messages(),
            std::vector<std::string>{"Error 201: data type mismatch (temp2.nr (C) and ti.nr (N)): no patent number "
                                     "of the address table can be found in ti.dbf"});
  run_.db.close_all();
  EXPECT_EQ(field("geo.dbf", 0, "tc"), "");
}

}  // namespace
}  // namespace app
