/*
 * Tests create_work_tables and clean_work_table through the files they leave behind. Each test
 * writes geo2.txt and runs the phases in the fixture's folder. It then closes every table and
 * reads temp.dbf, geo2.dbf or geo.dbf back with the dbf fixture, checking structures, records,
 * deletion marks and the box codes shown. One test also opens the tables with an outside dbf
 * reader when it is installed.
 */
#include "app/phases.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/phase_env.h"

namespace {

using phase_env::read_file;
using phase_env::write_file;

// Pads a name with blanks to the 80 characters of the word field, as the table holds it; s must
// not be longer than n.
std::string padded(const std::string& s, size_t n = 80) { return s + std::string(n - s.size(), ' '); }

class WorkTable : public phase_env::PhaseEnv {
 protected:
  dbf_fixture::Read table(const char* path) {
    // All work areas are closed before reading, so each file is read as a closed table leaves it,
    // and later engine calls must reopen what they use.
    run_.db.close_all();
    dbf_fixture::Read r = dbf_fixture::read(path);
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
    return r;
  }
  // Makes and cleans geo.dbf from these geo2.txt bytes.
  void import(const std::string& geo2) {
    write_file("geo2.txt", geo2);
    app::create_work_tables(run_);
    app::clean_work_table(run_);
  }
  std::vector<std::string> words() {
    dbf_fixture::Read r = table("geo.dbf");
    std::vector<std::string> out;
    // trim drops the field's padding, so names compare without the blanks up to 80 characters.
    for (size_t i = 0; i < r.count; ++i) out.push_back(platform::trim(r.field(i, "word")));
    return out;
  }
};

TEST_F(WorkTable, StructureTableRecords) {
  // A file in temp.dbf's place that is not a table must not stop the phase; it is erased before
  // the structure table is made.
  write_file("temp.dbf", "not a table");  // replaced, not read
  write_file("geo2.txt", "");
  app::create_work_tables(run_);
  dbf_fixture::Read t = table("temp.dbf");
  // The structure table has four fields: name 10 wide, type 1, length 3 and decimals 4, with
  // upper-case names whatever case the records use.
  ASSERT_EQ(t.fields.size(), 4u);
  const char* want_fields[][4] = {{"FIELD_NAME", "C", "10", "0"},
                                  {"FIELD_TYPE", "C", "1", "0"},
                                  {"FIELD_LEN", "N", "3", "0"},
                                  {"FIELD_DEC", "N", "4", "0"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t.fields[i].name, want_fields[i][0]);
    EXPECT_EQ(std::string(1, t.fields[i].type), want_fields[i][1]);
    EXPECT_EQ(std::to_string(t.fields[i].len), want_fields[i][2]);
    EXPECT_EQ(std::to_string(t.fields[i].dec), want_fields[i][3]);
  }
  // name (10), type (1), len (3), dec (4): the blank decimals are unwritten.
  const char* want[] = {
      "latit     n 10   5", "longit    n 10   5", "word      c 80    ", "wordcount n 10   5",
      "patcount  n  6    ", "percentilen  7   3", "tc        n 10   3", "observed  n  7   3",
      "expected  n  7   3", "zscore    n  7   3", "iwordc    n  7    ", "iperc     n  7   3",
      "itc       n 10   3", "iobs      n  7   3", "iexp      n  7   3", "izscore   n  7   3",
  };
  // One record per field spec, in the work table's order; "percentile" fills all 10 name
  // characters, so no blank separates it from its type.
  ASSERT_EQ(t.count, 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(t.records[i], want[i]) << i;
    EXPECT_FALSE(t.deleted[i]);
  }
}

TEST_F(WorkTable, Geo2AndGeoHaveTheWorkTableFields) {
  write_file("geo2.txt", "");
  app::create_work_tables(run_);
  struct F {
    const char* name;
    char type;
    int len, dec;
  };
  // Decimals left blank in the structure table read as 0 in the tables made from it, as WORD,
  // PATCOUNT and IWORDC show.
  const F geo[] = {{"LATIT", 'N', 10, 5},     {"LONGIT", 'N', 10, 5},  {"WORD", 'C', 80, 0},
                   {"WORDCOUNT", 'N', 10, 5}, {"PATCOUNT", 'N', 6, 0}, {"PERCENTILE", 'N', 7, 3},
                   {"TC", 'N', 10, 3},        {"OBSERVED", 'N', 7, 3}, {"EXPECTED", 'N', 7, 3},
                   {"ZSCORE", 'N', 7, 3},     {"IWORDC", 'N', 7, 0},   {"IPERC", 'N', 7, 3},
                   {"ITC", 'N', 10, 3},       {"IOBS", 'N', 7, 3},     {"IEXP", 'N', 7, 3},
                   {"IZSCORE", 'N', 7, 3}};
  for (const char* path : {"geo2.dbf", "geo.dbf"}) {
    dbf_fixture::Read t = table(path);
    size_t n = std::string(path) == "geo.dbf" ? 16 : 3;
    ASSERT_EQ(t.fields.size(), n) << path;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(t.fields[i].name, geo[i].name) << path;
      EXPECT_EQ(t.fields[i].type, geo[i].type) << path << " " << geo[i].name;
      EXPECT_EQ(t.fields[i].len, geo[i].len) << path << " " << geo[i].name;
      EXPECT_EQ(t.fields[i].dec, geo[i].dec) << path << " " << geo[i].name;
    }
    // The record length is 1 deletion byte plus the field widths. For geo2.dbf that is 1 + 10 + 10
    // + 80 = 101. For geo.dbf the other thirteen fields add 99, giving 200.
    EXPECT_EQ(t.record_len, n == 16 ? 200u : 101u);
    EXPECT_EQ(t.count, 0u);
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(WorkTable, HeaderAndUnlocatedPlacesGo) {
  import("latitude,longitude,name\r\n"
         "52.37,4.89,Amsterdam\r\n"
         "0,0,Null Island\r\n");
  // geo2.dbf keeps all three imported lines, header included; only geo.dbf is cleaned, leaving
  // Amsterdam alone.
  EXPECT_EQ(table("geo2.dbf").count, 3u);
  dbf_fixture::Read geo = table("geo.dbf");
  ASSERT_EQ(geo.count, 1u);
  // Numbers are stored right-aligned in 10 characters with 5 decimals: 52.37 becomes "  52.37000".
  EXPECT_EQ(geo.field(0, "latit"), "  52.37000");
  EXPECT_EQ(geo.field(0, "longit"), "   4.89000");
  EXPECT_EQ(geo.field(0, "word"), padded("Amsterdam"));
  for (const char* f : {"wordcount", "patcount", "percentile", "iwordc", "izscore"}) {
    // Fields beyond the three imported ones stay blank, not zero.
    EXPECT_EQ(platform::trim(geo.field(0, f)), "") << f;
  }
  EXPECT_FALSE(geo.deleted[0]);
}

TEST_F(WorkTable, CleaningRules) {
  import("lat,lon,name\r\n"           // header: "name"
         "1,1,Name Town\r\n"          // capital N: kept
         "1,2,names of places\r\n"    // begins with "name": deleted
         "1,3,nam\r\n"                // shorter than "name": kept
         "0,5,On the meridian\r\n"    // one coordinate 0: kept
         "0.000004,0,Almost null\r\n" // stored as 0.00000: deleted
         "\r\n"                       // blank record: deleted
         "1,4,Haifa, Israel\r\n"      // unquoted: only "Haifa"
         "1,5,\"Haifa, Israel\"\r\n"
         "1,6,\"Rehovot, Israel, Center, Israel\"\r\n"
         "1,7,\", Israel\"\r\n"
         "1,8,\" Lod, Israel (old)\"\r\n"
         "1,9,\"Ashdod, israel\"\r\n"
         "1,10,\"Acre,Israel\"\r\n");
  // The unquoted Haifa line splits at its comma, leaving only "Haifa". The rename keeps the text
  // before the first ", Israel" and adds ", IL", so "Rehovot, Israel, Center, Israel" becomes
  // "Rehovot, IL" and " Lod, Israel (old)" loses " (old)". The match is case-sensitive and needs
  // the blank, so "Ashdod, israel" and "Acre,Israel" stay as they are.
  EXPECT_EQ(words(), (std::vector<std::string>{"Name Town", "nam", "On the meridian", "Haifa", "Haifa, IL",
                                               "Rehovot, IL", ", IL", " Lod, IL", "Ashdod, israel",
                                               "Acre,Israel"}));
  // vcity holds the name from the last record renamed in table order.
  EXPECT_EQ(run_.vars.text("vcity"), " Lod, IL");
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(WorkTable, LeavesGeoOpenAtEndOfFile) {
  import("1,2,A\r\n3,4,B\r\n");
  // The cleaning walk ends at end of file in work area 1, with geo open and both records kept
  // after the pack.
  EXPECT_EQ(run_.db.selected(), 1);
  EXPECT_EQ(run_.db.alias(), "geo");
  EXPECT_TRUE(run_.db.eof());
  EXPECT_EQ(run_.db.lastrec(), 2);
  // temp.dbf keeps all 16 structure records: the last thirteen are appended after the three
  // imported ones.
  EXPECT_EQ(table("temp.dbf").count, 16u);
}

TEST_F(WorkTable, EmptyOrMissingGeo2Txt) {
  import("");
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(table("geo.dbf").count, 0u);

  platform::f_erase("geo2.txt");
  app::create_work_tables(run_);
  // A missing geo2.txt shows box code 101 once, yet both tables are still made, empty.
  EXPECT_EQ(box_.codes(), std::vector<int>{101});
  EXPECT_EQ(table("geo2.dbf").count, 0u);
  EXPECT_EQ(table("geo.dbf").count, 0u);
}

TEST_F(WorkTable, IndependentReaderOpensTheTables) {
  const char* probe =
      "python3 -c \"import sys; sys.path += ['/usr/lib/python3/dist-packages']; import dbfread\" 2>/dev/null";
  // Skipped rather than failed where python3 cannot import dbfread.
  if (std::system(probe) != 0) GTEST_SKIP() << "python3-dbfread missing";
  import("name,x,y\r\n52.3702157,4.8951679,\"Amsterdam, NL\"\r\n-33.9,18.4,\"Cape Town, ZA\"\r\n");
  run_.db.close_all();
  const char* script =
      "python3 -c \"import sys; sys.path += ['/usr/lib/python3/dist-packages']; import dbfread\n"
      "g=dbfread.DBF('geo.dbf')\n"
      "f=[(x.name,x.type,x.length,x.decimal_count) for x in g.fields]\n"
      "assert f[:3]==[('LATIT','N',10,5),('LONGIT','N',10,5),('WORD','C',80,0)], f\n"
      "assert f[4]==('PATCOUNT','N',6,0) and f[10]==('IWORDC','N',7,0) and len(f)==16, f\n"
      "r=list(g)\n"
      "assert [(x['LATIT'],x['LONGIT'],x['WORD']) for x in r]==[(52.37022,4.89517,'Amsterdam, NL'),"
      "(-33.9,18.4,'Cape Town, ZA')], r\n"
      "assert len(list(dbfread.DBF('geo2.dbf')))==3\n"
      "t=list(dbfread.DBF('temp.dbf'))\n"
      "assert len(t)==16 and t[2]['FIELD_TYPE']=='c' and t[2]['FIELD_DEC'] is None and t[0]['FIELD_DEC']==5, t\n"
      "\"";
  // The outside reader must agree on the field definitions, coordinates rounded to 5 decimals
  // (52.3702157 as 52.37022) and record counts, and it reads a blank FIELD_DEC as None. The header
  // line's coordinates read as 0, 0, so it is gone from geo.dbf but still counted among geo2.dbf's
  // three records.
  EXPECT_EQ(std::system(script), 0);
}

TEST_F(WorkTable, AbortLeavesEveryTableReadable) {
  write_file("geo2.txt", "1,2,A\r\n99999,2,Too far\r\n3,4,C\r\n");
  // With the box not ignoring, the second line stops the run with code 205. Every table is still
  // readable afterwards: temp.dbf with only the three imported field records, and geo2.dbf with
  // two records.
  box_.answer_ignore = false;
  EXPECT_THROW(app::create_work_tables(run_), platform::AbortRun);
  EXPECT_EQ(box_.codes(), std::vector<int>{205});
  EXPECT_EQ(table("temp.dbf").count, 3u);
  EXPECT_EQ(table("geo2.dbf").count, 2u);
}

}  // namespace
