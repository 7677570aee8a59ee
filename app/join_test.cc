#include "app/phases.h"
#include "platform/files.h"
#include "tests/phase_env.h"

namespace {

using dbf_fixture::num;

class Join : public phase_env::PhaseEnv {
 protected:
  // words.dbf as the sibling program makes it: name and three counts.
  static void write_words(const std::vector<std::vector<std::string>>& rows) {
    dbf_fixture::Table w({{"word", 'C', 30, 0}, {"fwordcount", 'N', 14, 7}, {"patcount", 'N', 8, 0},
                          {"wordcount", 'N', 9, 0}, {"varname", 'C', 10, 0}});
    for (auto row : rows) {
      row.push_back("");
      w.add(row);
    }
    w.write("words.dbf");
  }
  // geo.dbf with these names, open in area 1 at end of file as the cleaning
  // leaves it.
  void open_geo(const std::vector<std::string>& names) {
    dbf_fixture::Table g = phase_env::geo_table();
    for (const std::string& n : names) phase_env::add_geo_row(g, "1.00000", "1.00000", n);
    g.write("geo.dbf");
    run_.db.select(1);
    run_.db.use("geo");
    run_.db.go_to(0);
  }
  // wordcount, patcount and iwordc of each geo.dbf record as stored.
  std::vector<std::vector<std::string>> counts() {
    run_.db.close_all();
    dbf_fixture::Read r = dbf_fixture::read("geo.dbf");
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < r.count; ++i)
      out.push_back({r.field(i, "wordcount"), r.field(i, "patcount"), r.field(i, "iwordc")});
    return out;
  }
};

TEST_F(Join, CountsCrossByPrefixSearch) {
  write_words({
      {"Paris, FR", num(2.3333333, 14, 7), "12", "3"},
      {"Lyon, FR", "4.5", "9", "5"},
      {"Lyon, FR Centre", "9.0", "99", "99"},
      {"Nice, FR Est", "7.0", "7", "7"},
      {"Nice, FR", "6.0", "6", "6"},
      {"Nice, FR Alpes", "8.0", "8", "8"},  // before "Nice, FR Est" in byte order
      {"Twice, DE", "1.0", "1", "1"},
      {"Twice, DE", "2.0", "2", "2"},
      {"Aachen, DE", "0.5", "1", "1"},
  });
  open_geo({"Paris, FR", "Berlin, DE", "paris, fr", "Nice, FR A", "Lyon, FR", "Twice, DE", "", "Nice, FR"});
  app::join_places(run_);
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(run_.db.selected(), 1);
  EXPECT_TRUE(run_.db.eof());
  EXPECT_EQ(run_.db.alias(), "geo");
  using R = std::vector<std::string>;
  std::vector<R> want = {
      {"   2.33333", "    12", "      3"},  // found: fwordcount, patcount, wordcount
      {"   0.00000", "     0", "      0"},  // absent
      {"   0.00000", "     0", "      0"},  // differs in case only
      {"   8.00000", "     8", "      8"},  // prefix of a longer name
      {"   4.50000", "     9", "      5"},  // equal beats the longer one
      {"   1.00000", "     1", "      1"},  // twice: the lower record number
      {"   0.50000", "     1", "      1"},  // empty name: the first name in byte order
      {"   6.00000", "     6", "      6"},
  };
  EXPECT_EQ(counts(), want);
  EXPECT_TRUE(platform::file_exists("word.idx"));
}

TEST_F(Join, CountTooLargeShowsTheBox) {
  write_words({{"Big", "12000.0", "1000000", "10000000"}, {"Edge", "9999.99999", "999999", "9999999"}});
  open_geo({"Big", "Edge"});
  app::join_places(run_);
  EXPECT_EQ(box_.codes(), (std::vector<int>{205, 205, 205}));
  // Each names the place, its record and the entry of words.dbf to look at.
  EXPECT_EQ(box_.messages(),
            (std::vector<std::string>{
                "Error 205: numeric overflow (geo.wordcount): Big (record 1), from words.dbf fwordcount",
                "Error 205: numeric overflow (geo.patcount): Big (record 1), from words.dbf patcount",
                "Error 205: numeric overflow (geo.iwordc): Big (record 1), from words.dbf wordcount"}));
  std::vector<std::vector<std::string>> want = {{"          ", "      ", "       "},
                                                {"9999.99999", "999999", "9999999"}};
  EXPECT_EQ(counts(), want);
}

TEST_F(Join, MissingWordsDbf) {
  open_geo({"Paris, FR", "Lyon, FR"});
  app::join_places(run_);
  // The index, then one search per place.
  EXPECT_EQ(box_.codes(), (std::vector<int>{322, 322, 322}));
  std::vector<std::vector<std::string>> want(2, {"   0.00000", "     0", "      0"});
  EXPECT_EQ(counts(), want);
}

TEST_F(Join, MissingWordsDbfAbort) {
  open_geo({"Paris, FR"});
  box_.answer_ignore = false;
  EXPECT_THROW(app::join_places(run_), platform::AbortRun);
  EXPECT_EQ(box_.codes(), std::vector<int>{322});
  dbf_fixture::Read r = dbf_fixture::read("geo.dbf");
  EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(Join, EmptyGeoStillIndexesWords) {
  write_words({{"Paris, FR", "1.0", "1", "1"}});
  open_geo({});
  app::join_places(run_);
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_TRUE(platform::file_exists("word.idx"));
  run_.db.select(2);
  EXPECT_EQ(run_.db.alias(), "words");
  EXPECT_EQ(run_.db.recno(), 1);
}

}  // namespace
