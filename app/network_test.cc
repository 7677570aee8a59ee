/*
 * Tests write_network end to end: each test writes words.dbf, coocc.dbf and geo.dbf through the
 * cooccurrence_testing helpers, runs the phase and compares network.txt byte for byte. In each
 * matrix triple, {record, field, value} puts a cell at that row and column. A place's row and
 * column number is the record number of its words.dbf entry. Beyond the output, the tests check
 * the state the phase leaves for paj.txt, the rewritten varnames, the case with no matrix, and
 * that cells taken from the coocc.txt dump give the same walks as cells read from the table.
 */
#include "app/cooccurrence_testing.h"
#include "app/phases.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <functional>
#include <utility>

namespace {

using cooccurrence_testing::Matrix;
using cooccurrence_testing::Place;
using cooccurrence_testing::square;
using phase_env::read_file;
using phase_env::write_file;

class Network : public phase_env::PhaseEnv {};

// Amsterdam is words record 3 and Rotterdam record 7, so Amsterdam's walk reads record 7 of field
// v3: weight 4, and the width is log(4 + 1) = 1.609, printed as 1.61.
TEST_F(Network, AmsterdamRotterdam) {
  cooccurrence_testing::write_words({"Berlin, DE", "Bern, CH", "Amsterdam, NL", "Lyon, FR", "Paris, FR",
                                     "Rome, IT", "Rotterdam, NL"});
  cooccurrence_testing::write_coocc(square(7, {{7, 3, "4"}}));
  cooccurrence_testing::write_geo({{"Amsterdam, NL", "52.37022", "4.89517", "9"},
                                   {"Rotterdam, NL", "51.9225", "4.47917", "8"}});
  ASSERT_TRUE(app::write_network(run_));
  const std::string want =
      "\nT,52.37022,4.89517,Amsterdam---Rotterdam,weight = 4,,,1.61,"
      "\nT,51.92250,4.47917,Amsterdam---Rotterdam,weight = 4,,,1.61,1\n";
  // Pins the exact byte count of the two tracks and the blank line that write_track and the line
  // capture produce.
  EXPECT_EQ(want.size(), 122u);
  EXPECT_EQ(read_file("network.txt"), want);
  EXPECT_TRUE(box_.codes().empty());

  // The tables stay open for the Pajek file, capture is off.
  EXPECT_FALSE(run_.out.capturing());
  // The last walk and the final go_to(0) leave area 3 (geo.dbf) selected and at its end.
  EXPECT_EQ(run_.db.selected(), 3);
  EXPECT_TRUE(run_.db.eof());
  for (auto [area, alias] : {std::pair{1, "coocc"}, {2, "words"}, {3, "geo"}}) {
    run_.db.select(area);
    EXPECT_EQ(run_.db.alias(), alias);
  }
  // write_network builds word3 on words.dbf and word2 on geo.dbf by word.
  EXPECT_TRUE(platform::file_exists("word2.idx"));
  EXPECT_TRUE(platform::file_exists("word3.idx"));
}

TEST_F(Network, Walks) {
  struct Case {
    const char* what;
    std::vector<Place> geo;
    std::vector<std::string> words;
    Matrix coocc;
    std::string want;
  };
  // 7 bytes of "Alpha, " plus 73 fill the 80-byte word, so the walk skips the place itself and its
  // first partner is Beta.
  const std::string name80 = "Alpha, " + std::string(73, 'x');
  const Case cases[] = {
      {"a partner without a row is passed over",
       {{"P", "1", "1", ""}, {"Q", "2", "2", ""}, {"R", "3", "3", ""}},
       {"P", "R"},
       square(2, {{2, 1, "2"}}),
       "\nT,1.00000,1.00000,P---R,weight = 2,,,1.10,"
       "\nT,3.00000,3.00000,P---R,weight = 2,,,1.10,1\n"},
      {"a name without a comma and blank is its own short name",
       {{"Boston, US", "1", "1", ""}, {"Springfield", "2", "2", ""}, {"Troy, US", "3", "3", ""}},
       {"Boston, US", "Springfield", "Troy, US"},
       square(3, {{2, 1, "1"}, {3, 2, "10"}}),
       "\nT,1.00000,1.00000,Boston---Springfield,weight = 1,,,0.69,"
       "\nT,2.00000,2.00000,Boston---Springfield,weight = 1,,,0.69,1\n"
       "\nT,2.00000,2.00000,Springfield---Troy,weight = 10,,,2.40,"
       "\nT,3.00000,3.00000,Springfield---Troy,weight = 10,,,2.40,1\n"},
      {"Paris does not find Paris, FR",
       {{"Lyon, FR", "1", "1", ""}, {"Paris", "2", "2", ""}, {"Rome, IT", "3", "3", ""}},
       {"Lyon, FR", "Paris, FR", "Rome, IT"},
       square(3, {{1, 2, "1"}, {1, 3, "1"}, {2, 1, "1"}, {2, 3, "1"}, {3, 1, "1"}, {3, 2, "1"}}),
       "\nT,1.00000,1.00000,Lyon---Rome,weight = 1,,,0.69,"
       "\nT,3.00000,3.00000,Lyon---Rome,weight = 1,,,0.69,1\n"},
      {"a name twice writes its tracks twice, none between the two",
       {{"X, AA", "1", "1", ""}, {"Y, BB", "3", "3", ""}, {"X, AA", "2", "2", ""}},
       {"X, AA", "Y, BB"},
       square(2, {{2, 1, "3"}}),
       "\nT,1.00000,1.00000,X---Y,weight = 3,,,1.39,"
       "\nT,3.00000,3.00000,X---Y,weight = 3,,,1.39,1\n"
       "\nT,2.00000,2.00000,X---Y,weight = 3,,,1.39,"
       "\nT,3.00000,3.00000,X---Y,weight = 3,,,1.39,1\n"},
      {"a half in N(8,2)",
       {{"A, AA", "-1.5", "0", ""}, {"B, BB", "0", "-0.12", ""}},
       {"A, AA", "B, BB"},
       [] {
         // With 2 decimals the weight prints as 0.50, and log(1.5) = 0.405 gives a width of 0.41.
         Matrix m = square(2, {{2, 1, "0.50"}});
         m.dec = 2;
         return m;
       }(),
       "\nT,-1.50000,0.00000,A---B,weight = 0.50,,,0.41,"
       "\nT,0.00000,-0.12000,A---B,weight = 0.50,,,0.41,1\n"},
      {"zero and negative cells write nothing",
       {{"A", "1", "1", ""}, {"B", "2", "2", ""}, {"C", "3", "3", ""}},
       {"A", "B", "C"},
       square(3, {{3, 1, "-2"}, {3, 2, "-1"}, {1, 2, "5"}}),
       ""},
      {"a row past the last record of the matrix",
       {{"A", "1", "1", ""}, {"B", "2", "2", ""}, {"C", "3", "3", ""}},
       {"A", "C", "B"},
       [] {
         Matrix m;
         // With only 2 records, B (words record 3) has no row: it is passed over as A's partner
         // and starts no walk, so the cells in field 3 are never read.
         m.records = 2;
         m.fields = 3;
         m.cells = {{2, 1, "5"}, {2, 3, "7"}, {1, 3, "7"}};
         return m;
       }(),
       "\nT,1.00000,1.00000,A---C,weight = 5,,,1.79,"
       "\nT,3.00000,3.00000,A---C,weight = 5,,,1.79,1\n"},
      {"a name filling all 80 bytes writes its first partner whole",
       {{name80, "1", "1", ""}, {"Beta, BB", "2", "2", ""}, {"Gamma, CC", "3", "3", ""}},
       {name80, "Beta, BB", "Gamma, CC"},
       square(3, {{2, 1, "2"}, {3, 1, "1"}}),
       "\nT,1.00000,1.00000,Alpha---Beta, BB,weight = 2,,,1.10,"
       "\nT,2.00000,2.00000,Alpha---Beta, BB,weight = 2,,,1.10,1\n"
       "\nT,1.00000,1.00000,Alpha---Gamma,weight = 1,,,0.69,"
       "\nT,3.00000,3.00000,Alpha---Gamma,weight = 1,,,0.69,1\n"},
      {"no places", {}, {"A"}, square(1, {}), ""},
  };
  for (const Case& c : cases) {
    cooccurrence_testing::write_geo(c.geo);
    cooccurrence_testing::write_words(c.words);
    cooccurrence_testing::write_coocc(c.coocc);
    EXPECT_TRUE(app::write_network(run_)) << c.what;
    // Each case rewrites all three tables before the next run.
    run_.db.close_all();
    EXPECT_EQ(read_file("network.txt"), c.want) << c.what;
    // network.txt is written even when no track is, as in the empty cases.
    EXPECT_TRUE(platform::file_exists("network.txt")) << c.what;
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(Network, VarnameIsVAndRecordNumber) {
  std::vector<std::string> words;
  for (char c = 'L'; c >= 'A'; --c) words.push_back(std::string(1, c) + ", XX");
  // Words are written Z-to-A backwards (L to A), so record order differs from name order; varname
  // follows record numbers, padded to the 4-byte field.
  cooccurrence_testing::write_words(words, 4);
  cooccurrence_testing::write_coocc(square(12, {}));
  cooccurrence_testing::write_geo({{"C, XX", "1", "1", ""}});
  ASSERT_TRUE(app::write_network(run_));
  run_.db.close_all();
  dbf_fixture::Read r = dbf_fixture::read("words.dbf");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 12u);
  const char* want[] = {"v1  ", "v2  ", "v3  ", "v4  ", "v5  ",  "v6  ",
                        "v7  ", "v8  ", "v9  ", "v10 ", "v11 ", "v12 "};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(r.field(i, "varname"), want[i]) << i;
  // The one place only meets itself on the diagonal, which is 0, so no track is written.
  EXPECT_EQ(read_file("network.txt"), "");
}

// Without coocc.dbf, write_network returns false before touching anything: no varname rewrite, no
// index and no capture, and the old network.txt stays.
TEST_F(Network, NothingWithoutTheMatrix) {
  cooccurrence_testing::write_words({"A, AA", "B, BB"});
  cooccurrence_testing::write_geo({{"A, AA", "1", "1", ""}, {"B, BB", "2", "2", ""}});
  const std::string words = read_file("words.dbf");
  write_file("network.txt", "old network");
  EXPECT_FALSE(app::write_network(run_));
  EXPECT_EQ(read_file("network.txt"), "old network");
  EXPECT_EQ(read_file("words.dbf"), words);
  EXPECT_FALSE(platform::file_exists("word2.idx"));
  EXPECT_FALSE(platform::file_exists("word3.idx"));
  EXPECT_FALSE(run_.out.capturing());
}

}  // namespace

namespace {

// The walks take their cells from the dump of coocc.dbf only while it is
// the dumped file and no error came in between: network.txt and the place
// coocc.dbf's pointer is left on are those of walks that read every cell
// from the table. The matrix is not symmetric, has negative cells and
// cells with decimals, so a cell taken from the wrong row or column shows.
TEST_F(Network, WalksTakeTheDumpedCellsOnlyWhileTheyStand) {
  Matrix m = square(5, {{2, 1, "3.5"}, {3, 1, "-2"}, {4, 1, "7.25"}, {1, 4, "1"}, {5, 2, "0.01"},
                        {5, 3, "12"}, {3, 5, "2"}, {2, 4, "-0.5"}});
  // An N(8,2) matrix, so decimal cells such as 0.01 and 7.25 must survive both paths.
  m.len = 8;
  m.dec = 2;
  struct Case {
    const char* what;
    std::function<void()> between;  // after coocc.txt, before network.txt
  };
  const Case cases[] = {
      {"nothing changed", [] {}},
      {"coocc.dbf replaced", [] {
         Matrix other = square(5, {{1, 2, "9"}, {5, 1, "4"}, {4, 3, "1.5"}});
         other.len = 8;
         other.dec = 2;
         cooccurrence_testing::write_coocc(other);
       }},
      {"an error box in between", [] { platform::raise(platform::kFieldOverflow, "numeric overflow", "geo.x"); }},
  };
  // Each run starts from a fresh MatrixDump and fresh tables, then prepare_cooccurrence dumps
  // coocc.txt and notes the dump. The result pairs network.txt with the record that coocc.dbf's
  // pointer is left on.
  auto run_with = [&](const Case& c, bool dumped) {
    run_.db.close_all();
    run_.coocc = app::MatrixDump();
    cooccurrence_testing::write_words({"Aa, X", "Bb, X", "Cc, X", "Dd, X", "Ee, X"});
    cooccurrence_testing::write_coocc(m);
    cooccurrence_testing::write_geo({{"Aa, X", "1", "1", "9"},
                                     {"Bb, X", "2", "2", "8"},
                                     {"Cc, X", "3", "3", "7"},
                                     {"Dd, X", "4", "4", "6"},
                                     {"Ee, X", "5", "5", "5"}});
    app::prepare_cooccurrence(run_);
    // An empty MatrixDump has cells_kept false, so write_network reads every cell from coocc.dbf.
    if (!dumped) run_.coocc = app::MatrixDump();  // the cells read from the table
    // A replaced coocc.dbf changes its file stamp, and a raised error changes the error count;
    // either one breaks the dump's rule before the walks.
    c.between();
    run_.db.close_all();
    EXPECT_TRUE(app::write_network(run_));
    run_.db.select(1);
    return std::make_pair(read_file("network.txt"), run_.db.recno());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto from_dump = run_with(c, true);
    auto from_table = run_with(c, false);
    // Both paths must agree, and the output must not be empty, so that the equality is not met
    // trivially by two empty files.
    EXPECT_EQ(from_dump, from_table);
    EXPECT_NE(from_dump.first, "");
  }
}

}  // namespace
