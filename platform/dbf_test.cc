#include "platform/dbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/dbf_fixture.h"
#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

class DbfFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  testing_folder::TempFolder folder_{"quorvex-dbf"};
};

// A full disk in the middle of an append: the table keeps its counted
// records and the end mark, with no part of a record after them.
TEST_F(DbfFileTest, FailedAppendCutsTheFileBack) {
  dbf_fixture::Table t({{"word", 'C', 80, 0}, {"n", 'N', 6, 0}});
  t.add({"Paris, FR", "12"});
  ASSERT_TRUE(t.write(path("geo2.dbf")));
  std::unique_ptr<DbfFile> table;
  ASSERT_TRUE(DbfFile::open(path("geo2.dbf"), &table).ok());
  const auto size_of = [&] { return std::filesystem::file_size(path("geo2.dbf")); };
  const uintmax_t one_more = size_of() + t.record_len();
  {
    // Room for the next record but one, and half of the one after.
    testing_limits::FileSizeLimit limit(one_more + t.record_len() / 2);
    EXPECT_TRUE(table->append(std::string(" Lyon, FR") + std::string(72, ' ') + "     3").ok());
    EXPECT_FALSE(table->append(table->blank_record()).ok());
  }
  EXPECT_EQ(table->count(), 2);
  EXPECT_EQ(size_of(), one_more);
  dbf_fixture::Read r = dbf_fixture::read(path("geo2.dbf"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.records[1].substr(0, 8), "Lyon, FR");
}

// Copies carry no memo file: a memo field, and any type that a dBASE III
// reader does not know, is written as a character field with its bytes.
TEST_F(DbfFileTest, CopiesWriteTypesReadersKnow) {
  dbf_fixture::Table t({{"nr", 'G', 10, 0}, {"memo", 'M', 10, 0}, {"when", 'D', 8, 0},
                        {"ok", 'L', 1, 0}, {"tc", 'N', 5, 0}, {"f", 'F', 6, 2}, {"raw", 'I', 4, 0}});
  t.add({"US6583985", "        12", "20260101", "T", "7", "1.50", "abcd"});
  ASSERT_TRUE(t.write(path("inv.dbf")));
  std::unique_ptr<DbfFile> table;
  ASSERT_TRUE(DbfFile::open(path("inv.dbf"), &table).ok());
  ASSERT_TRUE(table->copy_whole(path("temp2.dbf")).ok());
  dbf_fixture::Read r = dbf_fixture::read(path("temp2.dbf"));
  ASSERT_TRUE(r.ok) << r.error;
  std::string types;
  for (const auto& f : r.fields) types += f.type;
  EXPECT_EQ(types, "CCDLNFC");
  EXPECT_EQ(r.fields[0].len, 10);
  EXPECT_EQ(r.fields[6].len, 4);
  EXPECT_EQ(r.records[0], t.rows[0][0] + t.rows[0][1] + t.rows[0][2] + t.rows[0][3] + t.rows[0][4] +
                              t.rows[0][5] + t.rows[0][6]);
}

}  // namespace
}  // namespace platform
