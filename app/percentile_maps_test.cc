/*
 * Checks the two percentile point files byte for byte: patents.txt is coloured by percentile and
 * ipatents.txt by iperc. Each file is the header, then one W row per place with at least vsize
 * patents, in record order. open_geo builds geo.dbf from string rows and leaves it open, and
 * write_maps sets vsize and runs both passes. A row carries the coordinates to five decimals, the
 * name with commas turned to semicolons and N = patents. It then has the description with the
 * class label, the colour, and a width of ln(patents + 1) to two decimals.
 */
#include "app/percentile_maps.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/field_codec.h"
#include "platform/number.h"

#include "app/phases.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/phase_env.h"

namespace {

using phase_env::read_file;
using phase_env::write_file;

// Each output file begins with this line, with no LF before it.
const std::string kHeader = "type,latitude,longitude,name,desc,color,n,width,end_track";

class PercentileMaps : public phase_env::PhaseEnv {
 protected:
  // geo.dbf from rows of latit, longit, word, patcount, percentile, iperc,
  // open in area 1 at end of file as the ranks leave it.
  void open_geo(const std::vector<std::vector<std::string>>& rows) {
    dbf_fixture::Table g = phase_env::geo_table();
    for (const auto& r : rows) phase_env::add_geo_row(g, r[0], r[1], r[2], "1.00000", r[3], r[4], "1", r[5]);
    g.write("geo.dbf");
    run_.db.select(1);
    run_.db.use("geo");
    run_.db.go_to(0);
  }
  void write_maps(double vsize) {
    run_.vars.set("vsize", platform::Value(platform::Number(vsize)));
    app::write_percentile_maps(run_);
  }
};

TEST_F(PercentileMaps, RowsByteForByte) {
  // The ranks sit on and just below each class bound: 99.000 is red, 98.999 fuchsia, 95.000
  // fuchsia and 94.999 pink. Blank ranks fall in bottom-50%, so ipatents.txt is blue for all but
  // the first and last rows. Eindhoven's 40 patents give a width of ln 41 ≈ 3.71, and Nowhere's 0
  // give 0.00.
  open_geo({
      {"51.44164", "5.46972", "Eindhoven, Netherlands", "40", "96.500", "99.500"},
      {"52.3702", "0", "Red", "5", "99.000", ""},
      {"-33.92", "18.42", "Fuchsia", "5", "98.999", ""},
      {"1", "2", "Fuchsia two", "7", "95.000", ""},
      {"1", "2", "Pink", "7", "94.999", ""},
      {"1", "2", "Pink two", "7", "90.000", ""},
      {"1", "2", "Orange", "7", "75.000", ""},
      {"1", "2", "Cyan", "7", "74.999", ""},
      {"1", "2", "Cyan two", "7", "50.000", ""},
      {"1", "2", "Blue", "7", "49.999", ""},
      {"0.5", "-0.5", "Nowhere", "0", "0", ""},
      {"48.85", "2.35", "Paris, France", "12", "60.000", ""},
      {"1", "2", " Lead, X", "3", "", "75.000"},
  });
  // vsize 0 lets in even the place with no patents.
  write_maps(0);
  EXPECT_TRUE(box_.codes().empty());
  // The leading blank of " Lead, X" is dropped in the name column but kept in the description
  // after "N = 3;".
  EXPECT_EQ(read_file("patents.txt"),
            kHeader +
                "\nW,51.44164,5.46972,Eindhoven; Netherlands,N = 40;Eindhoven; Netherlands top-5%,fuchsia,3.71,,"
                "\nW,52.37020,0.00000,Red,N = 5;Red top-1%,red,1.79,,"
                "\nW,-33.92000,18.42000,Fuchsia,N = 5;Fuchsia top-5%,fuchsia,1.79,,"
                "\nW,1.00000,2.00000,Fuchsia two,N = 7;Fuchsia two top-5%,fuchsia,2.08,,"
                "\nW,1.00000,2.00000,Pink,N = 7;Pink top-10%,pink,2.08,,"
                "\nW,1.00000,2.00000,Pink two,N = 7;Pink two top-10%,pink,2.08,,"
                "\nW,1.00000,2.00000,Orange,N = 7;Orange top-25%,orange,2.08,,"
                "\nW,1.00000,2.00000,Cyan,N = 7;Cyan top-50%,cyan,2.08,,"
                "\nW,1.00000,2.00000,Cyan two,N = 7;Cyan two top-50%,cyan,2.08,,"
                "\nW,1.00000,2.00000,Blue,N = 7;Blue bottom-50%,blue,2.08,,"
                "\nW,0.50000,-0.50000,Nowhere,N = 0;Nowhere bottom-50%,blue,0.00,,"
                "\nW,48.85000,2.35000,Paris; France,N = 12;Paris; France top-50%,cyan,2.56,,"
                "\nW,1.00000,2.00000,Lead; X,N = 3; Lead; X bottom-50%,blue,1.39,,");
  EXPECT_EQ(read_file("ipatents.txt"),
            kHeader +
                "\nW,51.44164,5.46972,Eindhoven; Netherlands,N = 40;Eindhoven; Netherlands top-1%,red,3.71,,"
                "\nW,52.37020,0.00000,Red,N = 5;Red bottom-50%,blue,1.79,,"
                "\nW,-33.92000,18.42000,Fuchsia,N = 5;Fuchsia bottom-50%,blue,1.79,,"
                "\nW,1.00000,2.00000,Fuchsia two,N = 7;Fuchsia two bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Pink,N = 7;Pink bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Pink two,N = 7;Pink two bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Orange,N = 7;Orange bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Cyan,N = 7;Cyan bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Cyan two,N = 7;Cyan two bottom-50%,blue,2.08,,"
                "\nW,1.00000,2.00000,Blue,N = 7;Blue bottom-50%,blue,2.08,,"
                "\nW,0.50000,-0.50000,Nowhere,N = 0;Nowhere bottom-50%,blue,0.00,,"
                "\nW,48.85000,2.35000,Paris; France,N = 12;Paris; France bottom-50%,blue,2.56,,"
                "\nW,1.00000,2.00000,Lead; X,N = 3; Lead; X top-25%,orange,1.39,,");
  // temp.txt keeps the capture of the second pass: its LF, then the lines.
  EXPECT_EQ(read_file("temp.txt"), "\n" + read_file("ipatents.txt"));
  // Both passes leave area 1 selected at end of file, with capture off.
  EXPECT_EQ(run_.db.selected(), 1);
  EXPECT_TRUE(run_.db.eof());
  EXPECT_FALSE(run_.out.capturing());
}

TEST_F(PercentileMaps, SmallPlacesHaveNoRow) {
  // vsize 5 keeps Large, at exactly 5, and drops Small despite its top rank, as well as the place
  // with 0 patents. Large's ranks are 0 in both fields, so both files get the same row.
  open_geo({
      {"1", "2", "Small", "4", "99.000", "99.000"},
      {"3", "4", "Large", "5", "0", "0"},
      {"5", "6", "Not found", "0", "", ""},
  });
  write_maps(5);
  std::string row = "\nW,3.00000,4.00000,Large,N = 5;Large bottom-50%,blue,1.79,,";
  EXPECT_EQ(read_file("patents.txt"), kHeader + row);
  EXPECT_EQ(read_file("ipatents.txt"), kHeader + row);
}

TEST_F(PercentileMaps, HeaderOnlyWithoutPlaces) {
  // Only the header remains, so none of the older file's 2000 bytes are kept past it.
  write_file("patents.txt", std::string(2000, 'o'));  // an older, longer file goes whole
  open_geo({{"1", "2", "Small", "4", "99.000", "99.000"}});
  write_maps(5);
  EXPECT_EQ(read_file("patents.txt"), kHeader);
  EXPECT_EQ(read_file("ipatents.txt"), kHeader);
}

TEST_F(PercentileMaps, LinesAlsoOnTheScreen) {
  open_geo({{"1", "2", "Delft", "5", "0", "0"}});
  write_maps(5);
  // Two passes, header and one row each, from the top of the screen.
  EXPECT_EQ(platform::trim(screen_.row_text(1)), kHeader);
  EXPECT_EQ(platform::trim(screen_.row_text(2)), "W,1.00000,2.00000,Delft,N = 5;Delft bottom-50%,blue,1.79,,");
  EXPECT_EQ(platform::trim(screen_.row_text(3)), kHeader);
}

// Each row as the general formatter builds it: str() of each number read
// from its field, trimmed, on random coordinates and counts of every
// magnitude a field holds, with commas in the names.
TEST_F(PercentileMaps, RowsAsStrBuildsThem) {
  // A fixed seed keeps the 400 rows the same on every run.
  std::mt19937 rng(99);
  std::vector<std::vector<std::string>> rows;
  std::string want;
  for (int i = 0; i < 400; ++i) {
    auto coordinate = [&rng] {
      // Uniform in ±180, then divided by 1, 10, 100 or 1000, rounded to five decimals and stored
      // as field text.
      double x = std::uniform_real_distribution<double>(-180, 180)(rng) / std::pow(10.0, rng() % 4);
      return dbf_fixture::num(std::round(x * 1e5) / 1e5, 10, 5);
    };
    std::string lat = coordinate(), lon = coordinate();
    // Five draws in six give a count under 100; the rest give one under 999999.
    std::string count = std::to_string(rng() % 6 ? rng() % 100 : rng() % 999999);
    // Every name except each third gets ", XY", and each seventh gets two more commas, so adjacent
    // semicolons come out.
    std::string name = "Place " + std::to_string(i) + (i % 3 ? ", XY" : "") + (i % 7 ? "" : ",,");
    rows.push_back({lat, lon, name, count, "0", "0"});
    platform::Number patcount(platform::read_numeric(count), 0, 6);
    std::string semis = name;
    std::replace(semis.begin(), semis.end(), ',', ';');
    // The expected row reads each number back as a Number from its own field text, then applies
    // str and alltrim, rather than printing the double directly. Ranks of 0 make every row blue
    // bottom-50%.
    want += "\nW," + platform::alltrim(platform::str(platform::Number(platform::read_numeric(lat), 5, 10))) + "," +
            platform::alltrim(platform::str(platform::Number(platform::read_numeric(lon), 5, 10))) + "," + semis +
            ",N = " + platform::alltrim(platform::str(patcount)) + ";" + semis + " bottom-50%,blue," +
            platform::alltrim(platform::str(platform::num_log(patcount + platform::Number(1)))) + ",,";
  }
  open_geo(rows);
  write_maps(0);
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(read_file("patents.txt"), kHeader + want);
}

// Each bound belongs to the higher class; a thousandth below it falls to the next class down.
TEST(PercentileClass, Boundaries) {
  struct Case {
    double r;
    const char* colour;
    const char* label;
  };
  const Case cases[] = {
      {100, "red", " top-1%"},      {99, "red", " top-1%"},       {98.999, "fuchsia", " top-5%"},
      {95, "fuchsia", " top-5%"},   {94.999, "pink", " top-10%"}, {90, "pink", " top-10%"},
      {89.999, "orange", " top-25%"}, {75, "orange", " top-25%"}, {74.999, "cyan", " top-50%"},
      {50, "cyan", " top-50%"},     {49.999, "blue", " bottom-50%"}, {0, "blue", " bottom-50%"},
  };
  for (const Case& c : cases) {
    app::PercentileClass k = app::percentile_class(platform::Number(c.r, 3));
    EXPECT_STREQ(k.colour, c.colour) << c.r;
    EXPECT_STREQ(k.label, c.label) << c.r;
  }
}

}  // namespace
