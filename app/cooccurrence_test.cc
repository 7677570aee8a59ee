/*
 * Runs prepare_cooccurrence on coocc.dbf tables written by the independent DBF fixture, then reads
 * the file back to check that each record's diagonal cell became 0, that deletion marks survived,
 * and what coocc.txt and the capture file temp.txt hold. Every case closes all areas first, since
 * the phase leaves coocc open in area 1. A box subclass also notes whether capture had begun when
 * an error came.
 */
#include <vector>

#include "app/phases.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tests/phase_env.h"

namespace {

using phase_env::read_file;
using phase_env::write_file;

class Cooccurrence : public phase_env::PhaseEnv {};

// Field texts of every record, as they stand on disk.
std::vector<std::vector<std::string>> cells(const std::string& path) {
  dbf_fixture::Read r = dbf_fixture::read(path);
  EXPECT_TRUE(r.ok) << r.error;
  std::vector<std::vector<std::string>> out;
  for (size_t rec = 0; rec < r.records.size(); ++rec) {
    std::vector<std::string> row;
    for (size_t f = 0; f < r.fields.size(); ++f) row.push_back(r.field(rec, f));
    out.push_back(row);
  }
  return out;
}

TEST_F(Cooccurrence, DiagonalZeroedAndMatrixDumped) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::vector<dbf_fixture::Field> fields;
    Rows rows;
    std::vector<bool> deleted;
    Rows disk;
    std::string txt;
  };
  const std::vector<dbf_fixture::Field> n5 = {{"v1", 'N', 5, 0}, {"v2", 'N', 5, 0}};
  // In the decimals case only the zeroed cells are rewritten with two decimals: "12" keeps the
  // fixture's text on disk, while the dump shows 12.00. With three fields and two records, only v1
  // of record 1 and v2 of record 2 are zeroed, and v3 stays.
  const Case cases[] = {
      {"2 x 2", n5, {{"0", "3"}, {"3", "7"}}, {}, {{"    0", "    3"}, {"    3", "    0"}}, "0,3\n3,0\n"},
      {"decimals kept",
       {{"v1", 'N', 8, 2}, {"v2", 'N', 8, 2}},
       {{"9", "12"}, {"0.50", "3.25"}},
       {},
       {{"    0.00", "      12"}, {"    0.50", "    0.00"}},
       "0.00,12.00\n0.50,0.00\n"},
      {"deleted records too", n5, {{"4", "1"}, {"2", "5"}}, {false, true},
       {{"    0", "    1"}, {"    2", "    0"}}, "0,1\n2,0\n"},
      {"more fields than records",
       {{"v1", 'N', 5, 0}, {"v2", 'N', 5, 0}, {"v3", 'N', 5, 0}},
       {{"1", "2", "3"}, {"4", "5", "6"}},
       {},
       {{"    0", "    2", "    3"}, {"    4", "    0", "    6"}},
       "0,2,3\n4,0,6\n"},
      {"no records", n5, {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    dbf_fixture::Table t(c.fields);
    for (size_t i = 0; i < c.rows.size(); ++i) t.add(c.rows[i], i < c.deleted.size() && c.deleted[i]);
    t.write("coocc.dbf");
    app::prepare_cooccurrence(run_);

    EXPECT_EQ(run_.db.selected(), 1) << c.what;
    EXPECT_EQ(run_.db.alias(), "coocc") << c.what;
    EXPECT_FALSE(run_.out.capturing()) << c.what;
    // Closing every area lets the fixture read the file as the phase left it.
    run_.db.close_all();
    EXPECT_EQ(cells("coocc.dbf"), c.disk) << c.what;
    EXPECT_EQ(dbf_fixture::read("coocc.dbf").deleted, t.deleted) << c.what;
    EXPECT_EQ(read_file("coocc.txt"), c.txt) << c.what;
    // The capture file holds a line feed, then the same text as coocc.txt.
    EXPECT_EQ(read_file("temp.txt"), "\n" + c.txt) << c.what;
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(Cooccurrence, NothingWithoutTheMatrix) {
  write_file("coocc.txt", "earlier run\n");
  app::prepare_cooccurrence(run_);
  EXPECT_EQ(read_file("coocc.txt"), "earlier run\n");
  EXPECT_FALSE(platform::file_exists("temp.txt"));
  EXPECT_FALSE(run_.db.used());
}

// Remembers whether anything had been captured when the box came up.
class CaptureWatch : public testing_box::RecordingBox {
 public:
  CaptureWatch(app::Run& run, bool ignore) : RecordingBox(ignore), run_(run) {}
  bool ignore(const platform::RunError& e) override {
    captured.push_back(run_.out.capturing() || platform::file_exists("temp.txt"));
    return RecordingBox::ignore(e);
  }
  std::vector<bool> captured;

 private:
  app::Run& run_;
};

TEST_F(Cooccurrence, MoreRecordsThanFieldsStopsBeforeTheDump) {
  dbf_fixture::Table t({{"v1", 'N', 5, 0}, {"v2", 'N', 5, 0}});
  t.add({"1", "2"});
  t.add({"3", "4"});
  t.add({"5", "6"});
  t.write("coocc.dbf");

  CaptureWatch abort_box(run_, false);
  platform::set_error_box(&abort_box);
  // The third record writes to field 3 of a two-field table, which raises kNoSuchField; the abort
  // answer ends the phase by throwing.
  EXPECT_THROW(app::prepare_cooccurrence(run_), platform::AbortRun);
  EXPECT_EQ(abort_box.codes(), std::vector<int>{platform::kNoSuchField});
  // The one box came before any capture began, so no coocc.txt is made and the third record keeps
  // 5 and 6.
  EXPECT_EQ(abort_box.captured, std::vector<bool>{false});
  run_.db.close_all();
  EXPECT_FALSE(platform::file_exists("coocc.txt"));
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(cells("coocc.dbf"), (Rows{{"    0", "    2"}, {"    3", "    0"}, {"    5", "    6"}}));

  // Ignored, the run goes on and dumps every record.
  CaptureWatch ignore_box(run_, true);
  platform::set_error_box(&ignore_box);
  app::prepare_cooccurrence(run_);
  EXPECT_EQ(ignore_box.codes(), std::vector<int>{platform::kNoSuchField});
  EXPECT_EQ(read_file("coocc.txt"), "0,2\n3,0\n5,6\n");
  // Puts the fixture's box back, so that later errors are not sent to a local box after it goes
  // out of scope.
  platform::set_error_box(&box_);
}

}  // namespace
