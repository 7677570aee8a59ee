// The whole program on a small folder, without a terminal: two Enters keep
// the defaults (percentile level 25, at least 5 patents). The z-test maps, the
// z fields and marks of geo.dbf and the marks of ti.dbf are compared with
// values worked out by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/dbf_fixture.h"
#include "tests/temp_folder.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Trims blanks at both ends; an all-blank field erases to "", which is how the blank z fields
// below are compared.
std::string stripped(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The folder is made but not entered, so files are named through path() and the program is started
// from a shell that changes into dir_.
class ZTestRun : public ::testing::Test {
 protected:
  // A failing test leaves its folder behind, with run.log and err.log, to look at.
  void TearDown() override { folder_.keep = HasFailure(); }
  std::string path(const char* name) const { return folder_.path(name); }

  testing_folder::TempFolder folder_{"ztest_run"};
  // Declared after folder_, so the folder already exists when its name is read here.
  const std::string dir_ = folder_.str();
};

TEST_F(ZTestRun, MapsAndMarksOfASmallFolder) {
  // The five places, in this order, come back as the five geo.dbf records checked below.
  std::ofstream(path("geo.txt"), std::ios::binary) << "latitude,longitude,name\n"
                                                      "51.44164,5.46972,\"Eindhoven, Netherlands\"\n"
                                                      "48.85341,2.3488,\"Paris, France\"\n"
                                                      "52.01667,4.35833,\"Delft, Netherlands\"\n"
                                                      "59.91273,10.74609,\"Oslo, Norway\"\n"
                                                      "45.74846,4.84671,Lyon\n";

  // The expected values below fit e = fwordcount * 25 / 100 in the first pass and wordcount * 25 /
  // 100 in the whole pass (Eindhoven 40 -> 10 and 44 -> 11, Oslo 2 -> 0.5 and 3 -> 0.75), while
  // patcount is the count shown as N of patents and held against the minimum of 5.
  dbf_fixture::Table words({{"word", 'C', 40, 0}, {"fwordcount", 'N', 10, 5}, {"patcount", 'N', 6, 0},
                            {"wordcount", 'N', 6, 0}});
  words.add({"Eindhoven, Netherlands", "40", "40", "44"});
  words.add({"Paris, France", "4", "5", "5"});
  words.add({"Delft, Netherlands", "1", "1", "1"});
  words.add({"Oslo, Norway", "2", "3", "3"});
  ASSERT_TRUE(words.write(path("words.dbf")));

  // 8 patents at 25%: the top two, P1 (20) and P4 (16), are top-cited. The
  // mark on P5 is left from some earlier run.
  dbf_fixture::Table ti({{"nr", 'C', 6, 0}, {"tc", 'N', 5, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
  const char* patents[][3] = {{"P1", "20", "3"}, {"P2", "15", "1"}, {"P3", "10", "4"}, {"P4", "16", "1"},
                              {"P5", "0", "1"},  {"P6", "0", "2"},  {"P7", "3", "1"},  {"P8", "1", "1"}};
  // nrass is 1 on every patent, and only P5 is written with its deletion flag set.
  for (auto& p : patents) ti.add({p[0], p[1], p[2], "1"}, std::string(p[0]) == "P5");
  ASSERT_TRUE(ti.write(path("ti.dbf")));

  dbf_fixture::Table inv({{"nr", 'C', 6, 0}, {"city", 'C', 24, 0}, {"state", 'C', 4, 0},
                          {"country", 'C', 15, 0}});
  const char* addresses[][3] = {
      {"P1", "Eindhoven", "Netherlands"}, {"P1", "Paris", "France"},  {"P1", "Delft", "Netherlands"},
      {"P2", "Eindhoven", "Netherlands"}, {"P3", "Eindhoven", "Netherlands"},
      {"P3", "Eindhoven", "Netherlands"}, {"P3", "Paris", "France"},  {"P3", "Lyon", "France"},
      {"P4", "Paris", "France"},          {"P4", "Delft", "Netherlands"},
      {"P5", "Eindhoven", "Netherlands"}, {"P6", "Paris", "France"},  {"P6", "Paris", "France"},
      {"P7", "Oslo", "Norway"},           {"P8", "Eindhoven", "Netherlands"},
      {"P9", "Paris", "France"},  // not in ti.dbf
  };
  // State stays blank; the repeated P3 Eindhoven and P6 Paris rows are kept, and temp2.dbf must
  // hold all 16 addresses, P9 included.
  for (auto& a : addresses) inv.add({a[0], a[1], "", a[2]});
  ASSERT_TRUE(inv.write(path("inv.dbf")));

  // The two carriage returns stand for the two Enters; QUORVEX_BINARY must expand to a string
  // literal for the concatenation, and standard error goes to err.log, shown when the exit status
  // is not 0.
  std::string cmd = "cd '" + dir_ + "' && printf '\\r\\r' | '" QUORVEX_BINARY "' >run.log 2>err.log";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << slurp(path("err.log"));

  // Eindhoven: o = 20/3 share 1/3 -> 0.333, e = 40 * 25 / 100 = 10, z = -3.223;
  // whole o = 1, e = 11, z = -3.106. Paris: o = 1/3 + 1 -> 1.333, e = 1,
  // z = 0.259; whole o = 2, e = 1.25, z = 0.506. Delft and Oslo have fewer
  // than 5 patents, Lyon none.
  EXPECT_EQ(slurp(path("ztest.txt")),
            "type,latitude,longitude,name,desc,color,n,width,end_track\n"
            "W,51.44164,5.46972,Eindhoven; Netherlands,N of patents = 40; top-25% "
            "(obs/exp)=(0.3/10.0)**,DarkRed,3.71,,\n"
            "W,48.85341,2.34880,Paris; France,N of patents = 5; top-25% (obs/exp)=(1.3/1.0),LimeGreen,1.79,,");
  // As in ztest.txt, each name's comma becomes a semicolon and longitudes get five decimals
  // (2.3488 -> 2.34880); this map prints observed counts without decimals and expected ones with
  // one (1.25 -> 1.3).
  EXPECT_EQ(slurp(path("iztest.txt")),
            "type,latitude,longitude,name,desc,color,n,width,end_track\n"
            "W,51.44164,5.46972,Eindhoven; Netherlands,N of patents = 40; top-25% "
            "(obs/exp)=(1/11.0)**,DarkRed,3.71,,\n"
            "W,48.85341,2.34880,Paris; France,N of patents = 5; top-25% (obs/exp)=(2/1.3),LimeGreen,1.79,,");

  // The tc column fits each patent's tc divided by its nrinv, summed over the place's addresses:
  // Eindhoven 20/3 + 15 + 2 * 10/4 + 0 + 1 = 27.667, and Paris gets the whole 16 of P4, whose
  // nrinv is 1.
  dbf_fixture::Read geo = dbf_fixture::read(path("geo.dbf"));
  ASSERT_TRUE(geo.ok) << geo.error;
  struct {
    const char* word;
    const char* tc;
    const char* observed;
    const char* expected;
    const char* zscore;
    const char* itc;
    const char* iobs;
    const char* iexp;
    const char* izscore;
    bool deleted;
  } want[] = {
      {"Eindhoven, Netherlands", "27.667", "0.333", "10.000", "-3.223", "56.000", "1.000", "11.000", "-3.106", false},
      {"Paris, France", "25.167", "1.333", "1.000", "0.259", "46.000", "2.000", "1.250", "0.506", false},
      // Whole pass: o = 2 from one patent's share, p = (2 + 0.25) / 2 >= 1.
      {"Delft, Netherlands", "22.667", "1.333", "0.250", "1.885", "36.000", "2.000", "0.250", "", true},
      {"Oslo, Norway", "3.000", "0.000", "0.500", "-0.756", "3.000", "0.000", "0.750", "-0.926", false},
      // Not among the places: n = 0 in both passes.
      {"Lyon", "0.000", "0.000", "0.000", "", "0.000", "0.000", "0.000", "", true},
  };
  // One record per place in geo.txt, in the same order.
  ASSERT_EQ(geo.records.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].word);
    EXPECT_EQ(stripped(geo.field(i, "word")), want[i].word);
    EXPECT_EQ(stripped(geo.field(i, "tc")), want[i].tc);
    EXPECT_EQ(stripped(geo.field(i, "observed")), want[i].observed);
    EXPECT_EQ(stripped(geo.field(i, "expected")), want[i].expected);
    EXPECT_EQ(stripped(geo.field(i, "zscore")), want[i].zscore);
    // itc counts each address at full tc: Eindhoven 20 + 15 + 2 * 10 + 0 + 1 = 56, Paris 20 + 10 +
    // 16 = 46 with P9 left out.
    EXPECT_EQ(stripped(geo.field(i, "itc")), want[i].itc);
    EXPECT_EQ(stripped(geo.field(i, "iobs")), want[i].iobs);
    EXPECT_EQ(stripped(geo.field(i, "iexp")), want[i].iexp);
    EXPECT_EQ(stripped(geo.field(i, "izscore")), want[i].izscore);
    // Delft and Lyon come back deleted, the other three not.
    EXPECT_EQ(geo.deleted[i], want[i].deleted);
  }

  dbf_fixture::Read after = dbf_fixture::read(path("ti.dbf"));
  ASSERT_TRUE(after.ok) << after.error;
  ASSERT_EQ(after.records.size(), 8u);
  // Every patent ends unmarked, P5 included although it was written deleted.
  for (size_t i = 0; i < 8; ++i) EXPECT_FALSE(after.deleted[i]) << i;

  dbf_fixture::Read temp2 = dbf_fixture::read(path("temp2.dbf"));
  ASSERT_TRUE(temp2.ok) << temp2.error;
  ASSERT_EQ(temp2.records.size(), std::size(addresses));
  // The city field holds city and country joined by a comma and a blank; record 7 is the P3 Lyon
  // address.
  EXPECT_EQ(stripped(temp2.field(0, "city")), "Eindhoven, Netherlands");
  EXPECT_EQ(stripped(temp2.field(7, "city")), "Lyon, France");
}

}  // namespace
