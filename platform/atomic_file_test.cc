#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::string;

class AtomicFileTest : public ::testing::Test {
 protected:
  string path(const string& name) const { return folder_.path(name); }
  string get(const string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), {});
  }
  void put(const string& name, const string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::vector<string> names() const {
    std::vector<string> all;
    for (const auto& e : fs::directory_iterator(dir_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  testing_folder::TempFolder folder_{"quorvex-atomic"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(AtomicFileTest, TargetAppearsWholeOnlyAtCommit) {
  put("out.txt", "old");
  AtomicFile f(path("out.txt"));
  ASSERT_TRUE(f.ok());
  // Pieces of every size: inside the buffer, across it, larger than it.
  string want;
  for (size_t n : {1u, 100u, 70000u, 3u, 65536u, 200000u}) {
    string piece(n, static_cast<char>('a' + n % 26));
    EXPECT_TRUE(f.write(piece));
    want += piece;
  }
  EXPECT_EQ(get("out.txt"), "old");
  EXPECT_EQ(names().size(), 2u);  // the target and one temporary file
  EXPECT_TRUE(f.commit());
  EXPECT_EQ(get("out.txt"), want);
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, UncommittedLeavesNoTrace) {
  put("out.txt", "old");
  {
    AtomicFile f(path("out.txt"));
    f.write("new");
  }
  EXPECT_EQ(get("out.txt"), "old");
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, TemporaryNamesDifferAndPlantedFilesAreNotOpened) {
  // Files planted under every name an older scheme used stay untouched.
  for (const string& planted : {string(".out.txt.tmp"), string("out.txt.tmp"), ".out.txt.tmp" + std::to_string(getpid())}) {
    fs::create_symlink(dir_ / "victim", dir_ / planted);
  }
  put("victim", "keep");
  AtomicFile a(path("out.txt")), b(path("out.txt"));
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(names().size(), 6u);  // two different temporary files
  EXPECT_TRUE(a.commit());
  EXPECT_EQ(get("victim"), "keep");
}

TEST_F(AtomicFileTest, SymlinkAtTargetIsReplacedNotFollowed) {
  fs::create_directory(dir_ / "elsewhere");
  put("elsewhere/victim", "keep");
  fs::create_symlink(dir_ / "elsewhere/victim", dir_ / "out.txt");
  AtomicFile f(path("out.txt"));
  f.write("mine");
  ASSERT_TRUE(f.commit());
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.txt"));
  EXPECT_EQ(get("out.txt"), "mine");
  EXPECT_EQ(get("elsewhere/victim"), "keep");
}

TEST_F(AtomicFileTest, FailedWriteKeepsThePreviousFileAndGivesTheReason) {
  put("out.txt", "previous");
  AtomicFile f(path("out.txt"));
  {
    testing_limits::FileSizeLimit limit(4096);
    f.write(string(3000, 'x'));
    f.write(string(3000, 'y'));  // buffered: the failure may come at commit
    EXPECT_FALSE(f.commit());
  }
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "File too large");
  EXPECT_FALSE(f.write("more"));
  EXPECT_EQ(get("out.txt"), "previous");
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, TargetsThatCannotBeMade) {
  fs::create_directory(dir_ / "taken");
  struct {
    string target;
    bool made;  // the temporary file could be created
    string error;
  } cases[] = {
      {path("missing/out.txt"), false, "No such file or directory"},
      {path("taken"), true, "Is a directory"},  // rename over a directory fails
  };
  for (const auto& c : cases) {
    AtomicFile f(c.target);
    EXPECT_EQ(f.ok(), c.made) << c.target;
    f.write("x");
    EXPECT_FALSE(f.commit()) << c.target;
    EXPECT_EQ(f.error(), c.error) << c.target;
  }
  EXPECT_EQ(names(), std::vector<string>{"taken"});
}

// The mode asked for, less the umask. With no umask, a mode other than the
// default shows that the mode is passed on at all.
TEST_F(AtomicFileTest, ModeFollowsTheUmask) {
  const struct {
    mode_t mask;
    int mode;  // 0: the default
    unsigned want;
  } cases[] = {
      {0, 0644, 0644},
      {027, 0, 0640},
  };
  for (const auto& c : cases) {
    const string target = path("t.dbf");
    mode_t old = umask(c.mask);
    bool committed = false;
    {
      AtomicFile f = c.mode != 0 ? AtomicFile(target, c.mode) : AtomicFile(target);
      f.write("x");
      committed = f.commit();
    }
    umask(old);
    ASSERT_TRUE(committed) << std::oct << c.mask;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want) << std::oct << "umask " << c.mask;
    ASSERT_EQ(unlink(target.c_str()), 0);
  }
}

}  // namespace
}  // namespace platform
