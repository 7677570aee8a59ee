/*
 * Tests write_ztest_map through the text files it leaves behind. Each test writes a geo.dbf with
 * chosen fields and deletion marks, opens it in work area 1, and compares ztest.txt or iztest.txt
 * byte for byte or line by line. The cases cover the sample-size filter, the descending order of
 * counts, ties kept in record order, number formats, fields too wide for their columns, and the
 * thresholds for colours and asterisks.
 */
#include "app/citation_testing.h"

#include <fstream>

#include "app/map_rows.h"
#include "platform/text.h"

namespace app {
namespace {

using platform::Number;
using platform::Value;

const char kHeader[] = "type,latitude,longitude,name,desc,color,n,width,end_track";

class ZTestMapTest : public PassTest {
 protected:
  void write_map(const CitationPass& pass) {
    run_.db.select(1);
    // The map writer works on the selected table, so geo is opened in area 1 first.
    run_.db.use("geo");
    write_ztest_map(run_, pass);
  }

  static std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::string s = slurp(file);
    size_t at = 0;
    // Splits on newlines and keeps the text after the last one as the final line; the maps end
    // without a newline, so that tail is the last row.
    for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(s.substr(at, nl - at));
    out.push_back(s.substr(at));
    return out;
  }
};

TEST_F(ZTestMapTest, FractionalFileBytes) {
  write_geo({
      {{"latit", "51.44164"}, {"longit", "5.46972"}, {"word", "Eindhoven, Netherlands"}, {"wordcount", "30"},
       {"patcount", "40"}, {"observed", "18.5"}, {"expected", "7.875"}, {"zscore", "2.713"}},
      {{"latit", "48.85341"}, {"longit", "2.3488"}, {"word", "Paris"}, {"wordcount", "50"}, {"patcount", "4"},
       {"zscore", "5"}, {"expected", "9"}},
      {{"latit", "-33.86785"}, {"longit", "151.20732"}, {"word", "  Sydney  "}, {"wordcount", "30"},
       {"patcount", "5"}, {"observed", "3"}, {"expected", "999.950"}},
      {{"latit", "59.91273"}, {"longit", "10.74609"}, {"word", "Oslo"}, {"wordcount", "30.5"}, {"patcount", "5"},
       {"observed", "999.949"}, {"expected", "-99.949"}, {"zscore", "-3.291"}},
  });
  {
    // A longer old ztest.txt must be replaced whole, not overwritten in place, or its tail would
    // remain.
    std::ofstream old("ztest.txt");
    old << std::string(2000, 'x');
  }
  write_map(kFractionalPass);
  // Paris is filtered out by its 4 patents. Oslo leads with 30.5; Eindhoven and Sydney tie at 30
  // and keep record order. Widths are ln(patents + 1): ln 6 = 1.79 and ln 41 = 3.71. Sydney's
  // 999.950 rounds to 1000.0, too wide for 5 characters, so it shows as *****; its blank z reads
  // as 0, so it is Grey.
  EXPECT_EQ(slurp("ztest.txt"),
            "type,latitude,longitude,name,desc,color,n,width,end_track\n"
            "W,59.91273,10.74609,Oslo,N of patents = 5; top-25% (obs/exp)=(999.9/-99.9),OrangeRed,1.79,,\n"
            "W,51.44164,5.46972,Eindhoven; Netherlands,N of patents = 40; top-25% "
            "(obs/exp)=(18.5/7.9)**,DarkGreen,3.71,,\n"
            "W,-33.86785,151.20732,Sydney,N of patents = 5; top-25% (obs/exp)=(3.0/*****),Grey,1.79,,");
  // Capture is closed again and the walk ends at end of file.
  EXPECT_FALSE(run_.out.capturing());
  EXPECT_TRUE(run_.db.eof());
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(ZTestMapTest, WholeFileBytes) {
  // vperc 12.5 with 2 decimals prints as 12.50; vsize 0 lets every place through, even D with no
  // patents.
  run_.vars.set("vperc", Value(Number(12.5, 2)));
  run_.vars.set("vsize", Value(Number(0)));
  write_geo(
      {
          {{"latit", "1"}, {"longit", "2"}, {"word", "A"}, {"patcount", "10"}, {"iwordc", "4"}, {"iobs", "3"},
           {"iexp", "2.25"}, {"izscore", "4.1"}, {"wordcount", "99"}, {"observed", "7"}, {"zscore", "9"}},
          {{"latit", "3"}, {"longit", "4"}, {"word", "B"}, {"patcount", "20"}, {"iwordc", "9"}, {"iobs", "0.4"},
           {"iexp", "12"}, {"izscore", "-2.6"}},
          {{"latit", "5"}, {"longit", "6"}, {"word", "C"}, {"patcount", "10"}, {"iwordc", "4"}, {"iobs", "12.5"},
           {"iexp", "12"}, {"izscore", "-1.5"}},
          {{"latit", "7"}, {"longit", "8"}, {"word", "D"}},  // not found among the places
      },
      {false, false, true, true});
  // The whole pass orders by iwordc: B with 9 first, then A and C tied at 4 in record order, and
  // D, blank, last. C and D are written even though they are marked deleted.
  write_map(kWholePass);
  // B's z of -2.6 passes -2.576 with E 12, so it gets two asterisks. A's E of 2.25 (shown 2.3) is
  // below 5, so A is LimeGreen with none. Observed prints without decimals here: 0.4 as 0 and 12.5
  // as 13. Widths are ln 21 = 3.04, ln 11 = 2.40 and ln 1 = 0.00 for D.
  EXPECT_EQ(slurp("iztest.txt"),
            "type,latitude,longitude,name,desc,color,n,width,end_track\n"
            "W,3.00000,4.00000,B,N of patents = 20; top-12.50% (obs/exp)=(0/12.0)**,DarkRed,3.04,,\n"
            "W,1.00000,2.00000,A,N of patents = 10; top-12.50% (obs/exp)=(3/2.3),LimeGreen,2.40,,\n"
            "W,5.00000,6.00000,C,N of patents = 10; top-12.50% (obs/exp)=(13/12.0),Orange,2.40,,\n"
            "W,7.00000,8.00000,D,N of patents = 0; top-12.50% (obs/exp)=(0/0.0),Grey,0.00,,");
}

TEST_F(ZTestMapTest, NoPlaceLargeEnough) {
  write_geo({{{"word", "A"}, {"patcount", "4"}}});
  write_map(kFractionalPass);
  // With no place large enough, the file is the header alone, with no newline after it.
  EXPECT_EQ(slurp("ztest.txt"), kHeader);
}

struct ColourCase {
  const char* z;
  const char* e;
  const char* tail;  // the end of the description, the colour and the size
};

TEST_F(ZTestMapTest, ColoursAndAsterisks) {
  // Only z and E vary between cases. The asterisk thresholds are strict, so 2.576 gets one
  // asterisk and 2.577 two, while an E of exactly 5 counts as large enough. 4.999 prints as 5.0
  // but is still below 5, so it gets no asterisk, and a blank z reads as 0, which is Grey.
  const ColourCase cases[] = {
      {"2", "5", "/5.0)*,DarkGreen,2.40,,"},  // E >= 5 includes 5
      {"1.960", "12", "/12.0)*,DarkGreen,2.40,,"},  // reads back just above 1.96
      {"-1.960", "12", "/12.0)*,DarkRed,2.40,,"},
      {"1.959", "12", "/12.0),LightGreen,2.40,,"},
      {"-1.959", "12", "/12.0),Orange,2.40,,"},
      {"2.576", "12", "/12.0)*,DarkGreen,2.40,,"},
      {"2.577", "12", "/12.0)**,DarkGreen,2.40,,"},
      {"3.290", "12", "/12.0)**,DarkGreen,2.40,,"},
      {"3.291", "12", "/12.0)***,DarkGreen,2.40,,"},
      {"-2.577", "12", "/12.0)**,DarkRed,2.40,,"},
      {"-3.291", "12", "/12.0)***,DarkRed,2.40,,"},
      {"4.1", "4.999", "/5.0),LimeGreen,2.40,,"},
      {"-4.1", "4.999", "/5.0),OrangeRed,2.40,,"},
      {"0", "12", "/12.0),Grey,2.40,,"},
      {"", "3", "/3.0),Grey,2.40,,"},
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Descending counts keep the rows in the order of the cases.
    rows.push_back({{"word", "P" + std::to_string(i)}, {"patcount", "10"},
                    {"wordcount", std::to_string(100 - i)}, {"zscore", cases[i].z}, {"expected", cases[i].e}});
  }
  write_geo(rows);
  write_map(kFractionalPass);
  std::vector<std::string> got = lines("ztest.txt");
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  EXPECT_EQ(got[0], kHeader);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("z=") + cases[i].z + " E=" + cases[i].e);
    const std::string& row = got[i + 1];
    // Blank coordinates and observed print as 0.00000 and 0.0, so every row shares this head and
    // only the tail differs.
    std::string head = "W,0.00000,0.00000,P" + std::to_string(i) + ",N of patents = 10; top-25% (obs/exp)=(0.0";
    EXPECT_EQ(row.substr(0, head.size()), head);
    EXPECT_EQ(row.substr(head.size()), cases[i].tail);
  }
}

TEST_F(ZTestMapTest, EqualCountsKeepRecordOrder) {
  write_geo({
      {{"word", "late"}, {"patcount", "9"}, {"wordcount", "1.00001"}},
      {{"word", "first"}, {"patcount", "9"}, {"wordcount", "2"}},
      {{"word", "tie1"}, {"patcount", "9"}, {"wordcount", "1.00002"}},
      {{"word", "small"}, {"patcount", "4"}, {"wordcount", "9"}},
      {{"word", "tie2"}, {"patcount", "9"}, {"wordcount", "1.00002"}},
  });
  write_map(kFractionalPass);
  std::vector<std::string> got = lines("ztest.txt");
  std::vector<std::string> names;
  // 18 is the length of "W,0.00000,0.00000,", the fixed start of each row with blank coordinates.
  for (size_t i = 1; i < got.size(); ++i) names.push_back(got[i].substr(18, got[i].find(",N of") - 18));
  // small, with 4 patents, is filtered out. tie1 and tie2 share 1.00002 and keep record order,
  // both ahead of late's 1.00001, which differs only in the fifth decimal.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "tie1", "tie2", "late"}));
}

// The order of the rows is built from the stored counts without moving to
// each record: the same order, and the same .idx bytes, as the key gives
// record by record, over ties, blanks, negatives, deleted records and
// counts of every width.
TEST_F(ZTestMapTest, OrderAsTheKeyBuildsIt) {
  std::vector<Row> rows;
  std::vector<bool> deleted;
  for (int i = 0; i < 300; ++i) {
    // Counts run from -20 to 92: every fourth is whole, the rest end in .5, and every ninth is
    // blank. patcount cycles through 5, 6 and 7, and every eleventh record is deleted.
    std::string count = i % 9 == 0 ? "" : std::to_string((i * 7919) % 113 - 20) + (i % 4 ? ".5" : "");
    rows.push_back({{"word", "P" + std::to_string(i)}, {"patcount", std::to_string(5 + i % 3)},
                    {"wordcount", count}, {"iwordc", std::to_string((i * 31) % 17)}});
    deleted.push_back(i % 11 == 0);
  }
  for (const CitationPass* pass : {&kFractionalPass, &kWholePass}) {
    // Each build starts from a freshly written table, so the model below sees the same records the
    // writer saw.
    write_geo(rows, deleted);
    write_map(*pass);
    const std::string idx = slurp(std::string(pass->order_index) + ".idx");
    // The model: the order built from the key alone, then the same walk.
    write_geo(rows, deleted);
    run_.db.select(1);
    run_.db.use("geo");
    platform::Engine& db = run_.db;
    const std::string count = pass->count;
    db.create_index([&db, count] { return Value(-db.num(count)); }, pass->order_index);
    // The key read from stored bytes must give the same index file, byte for byte, as the key
    // evaluated record by record.
    EXPECT_EQ(slurp(std::string(pass->order_index) + ".idx"), idx) << pass->count;
    std::vector<std::string> names;
    app::filter_by_sample_size(db);
    for (db.go_top(); !db.eof(); db.skip()) names.push_back(platform::trim(db.text("word")));
    std::vector<std::string> got = lines(pass->map_file);
    ASSERT_EQ(got.size(), names.size() + 1) << pass->count;
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(got[i + 1].substr(0, got[i + 1].find(",N of")).substr(18), names[i]) << pass->count << " " << i;
    }
  }
}

}  // namespace
}  // namespace app
