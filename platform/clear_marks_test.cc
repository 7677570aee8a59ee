#include "platform/clear_marks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/dbf_fixture.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the test's own, its path as path.
struct Dir {
  testing_folder::TempFolder folder{"clear_marks_test"};
  std::string path = folder.str();
};

// A ti-like table with the records marked as the letters say ('*' marked).
dbf_fixture::Table ti(const std::string& marks) {
  dbf_fixture::Table t({{"nr", 'C', 8, 0}, {"tc", 'N', 5, 0}});
  for (size_t i = 0; i < marks.size(); ++i) {
    t.add({"P" + std::to_string(i), dbf_fixture::num(double(i), 5, 0)}, marks[i] == '*');
  }
  return t;
}

TEST(ClearMarks, ClearsEveryMarkAndNothingElse) {
  Dir d;
  const std::string path = d.path + "/ti.dbf";
  // Enough records to take several reads of the buffer.
  std::string marks;
  for (int i = 0; i < 20000; ++i) marks += i % 3 == 0 ? '*' : '-';
  ASSERT_TRUE(ti(marks).write(path));
  clear_marks_at_end(path.c_str());
  EXPECT_TRUE(clear_marks_now());
  EXPECT_EQ(slurp(path), ti(std::string(marks.size(), '-')).bytes());
  clear_marks_at_end("");
}

// Records nearly as wide as the read buffer, one to a read; their fields
// are full of '*', which only the flag byte may be taken for.
TEST(ClearMarks, WideRecordsKeepTheirFields) {
  Dir d;
  const std::string path = d.path + "/ti.dbf";
  auto wide = [](const std::string& marks) {
    dbf_fixture::Table t({{"text", 'C', 60000, 0}});
    for (char m : marks) t.add({std::string(60000, '*')}, m == '*');
    return t;
  };
  ASSERT_TRUE(wide("*-**-").write(path));
  clear_marks_at_end(path.c_str());
  EXPECT_TRUE(clear_marks_now());
  EXPECT_EQ(slurp(path), wide("-----").bytes());
  clear_marks_at_end("");
}

TEST(ClearMarks, NothingNamedNothingDone) {
  clear_marks_at_end("");
  EXPECT_TRUE(clear_marks_now());
}

TEST(ClearMarks, TableCutShortIsClearedAsFarAsItGoes) {
  Dir d;
  const std::string path = d.path + "/ti.dbf";
  std::string full = ti("*-**-*").bytes();
  const size_t header = 32 + 2 * 32 + 1, rec = 14;
  // The header still counts six records; three and a half are left, the
  // half one marked.
  std::ofstream(path, std::ios::binary) << full.substr(0, header + 3 * rec + 5);
  clear_marks_at_end(path.c_str());
  EXPECT_TRUE(clear_marks_now());
  std::string want = ti("------").bytes().substr(0, header + 3 * rec + 5);
  EXPECT_EQ(slurp(path), want);
  clear_marks_at_end("");
}

TEST(ClearMarks, MissingTableIsReported) {
  Dir d;
  const std::string path = d.path + "/ti.dbf";
  clear_marks_at_end(path.c_str());
  EXPECT_FALSE(clear_marks_now());
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // not created
  clear_marks_at_end("");
}

}  // namespace
}  // namespace platform
