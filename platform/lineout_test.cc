/*
 * Tests LineOutput against a RecordingScreen that keeps each line and still draws it. They cover
 * the bytes of a capture (LF before each line, none after), that every line reaches the screen,
 * how file and capture switch independently, and the ".txt" rule. They also cover how an
 * uncreatable file, failed writes, a symlink at the name and a capture never closed leave the
 * previous file, and what standard error then says. Each test uses its own temporary folder.
 */
#include "platform/lineout.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::string;

class RecordingScreen : public Screen {
 public:
  void line(const string& text) override {
    lines.push_back(text);
    // Passing the line on to Screen keeps row_text usable for checking where it was drawn.
    Screen::line(text);
  }
  std::vector<string> lines;
};

class LineOutputTest : public ::testing::Test {
 protected:
  string path(const string& name) const { return (dir_ / name).string(); }
  string get(const string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), {});
  }

  testing_folder::TempFolder folder_{"quorvex-lineout"};
  // A reference to the folder's path; it is declared after folder_ so that folder_ is built first.
  const fs::path& dir_ = folder_.path();
  RecordingScreen screen_;
};

TEST_F(LineOutputTest, CaptureIsLfBeforeEachLineAndNoneAfter) {
  LineOutput out(screen_);
  out.set_file(path("temp.txt"));
  out.set_capture(true);
  EXPECT_TRUE(out.capturing());
  out.line("type,latitude,longitude,name");
  out.line("W,51.44164,5.46972,Eindhoven; Netherlands,,");
  // The file takes its name only when it is closed, complete.
  EXPECT_FALSE(fs::exists(dir_ / "temp.txt"));
  out.set_capture(false);
  out.set_file("");
  EXPECT_EQ(get("temp.txt"), "\ntype,latitude,longitude,name\nW,51.44164,5.46972,Eindhoven; Netherlands,,");
}

TEST_F(LineOutputTest, BytesTable) {
  struct {
    std::vector<string> lines;
    string want;
  } cases[] = {
      {{}, ""},
      {{"a"}, "\na"},
      {{"a", "bc"}, "\na\nbc"},
      {{""}, "\n"},
      {{"0,3", "3,0", ""}, "\n0,3\n3,0\n"},  // an empty last line leaves an LF at the end
      {{"x\r", string("\0\x1a\xff", 3)}, string("\nx\r\n\0\x1a\xff", 7)},  // raw bytes
  };
  // Each case has a fresh LineOutput on the same cap.txt; closing replaces what the case before
  // left.
  for (const auto& c : cases) {
    LineOutput out(screen_);
    out.set_file(path("cap.txt"));
    out.set_capture(true);
    for (const auto& l : c.lines) out.line(l);
    out.set_file("");
    EXPECT_EQ(get("cap.txt"), c.want);
  }
}

TEST_F(LineOutputTest, LineWithoutTextStoresOnlyItsLf) {
  LineOutput out(screen_);
  out.set_file(path("temp.txt"));
  out.set_capture(true);
  out.line("a");
  out.line();
  out.set_file("");
  EXPECT_EQ(get("temp.txt"), "\na\n");
  ASSERT_EQ(screen_.lines.size(), 2u);
  EXPECT_EQ(screen_.lines[1], "");
}

TEST_F(LineOutputTest, EveryLineIsEchoedOnTheScreen) {
  LineOutput out(screen_);
  out.line("before");                 // no file, capture off
  out.set_file(path("temp.txt"));
  out.line("file, capture off");
  out.set_capture(true);
  out.line("captured");
  out.set_capture(false);
  out.line("off again");
  out.set_file("");
  out.line("after");
  const std::vector<string> want = {"before", "file, capture off", "captured", "off again", "after"};
  EXPECT_EQ(screen_.lines, want);
  // Only the line written while a file was open and capture was on reaches the file.
  EXPECT_EQ(get("temp.txt"), "\ncaptured");
  // "captured" is the third line shown, so it lands on row 3, padded with spaces to 80 columns.
  EXPECT_EQ(screen_.row_text(3), "captured" + string(72, ' '));  // lines appear from row 1
}

TEST_F(LineOutputTest, CaptureOnWithoutFileWritesNothing) {
  LineOutput out(screen_);
  out.set_capture(true);
  // capturing() needs capture on and an open file, so set_capture alone writes nothing; the line
  // still reaches the screen.
  EXPECT_FALSE(out.capturing());
  out.line("x");
  EXPECT_EQ(screen_.lines.size(), 1u);
}

TEST_F(LineOutputTest, EmptyNameClosesAndSwitchesCaptureOff) {
  LineOutput out(screen_);
  out.set_file(path("a.txt"));
  out.set_capture(true);
  out.line("1");
  out.set_file("");
  EXPECT_FALSE(out.capturing());
  out.set_file(path("b.txt"));
  EXPECT_FALSE(out.capturing());  // capture stays off until switched on
  // Capture is off here, so "2" reaches the screen only.
  out.line("2");
  out.set_capture(true);
  out.line("3");
  out.set_file("");
  EXPECT_EQ(get("a.txt"), "\n1");
  EXPECT_EQ(get("b.txt"), "\n3");
}

// Switching capture off before or after the empty name gives the same file.
TEST_F(LineOutputTest, BothClosingOrdersLeaveTheSameFile) {
  {
    LineOutput out(screen_);
    out.set_file(path("one.txt"));
    out.set_capture(true);
    out.line("row");
    out.set_capture(false);
    out.set_file("");
    EXPECT_FALSE(out.capturing());
  }
  {
    LineOutput out(screen_);
    out.set_file(path("two.txt"));
    out.set_capture(true);
    out.line("row");
    out.set_file("");
    out.set_capture(false);
    EXPECT_FALSE(out.capturing());
  }
  EXPECT_EQ(get("one.txt"), "\nrow");
  EXPECT_EQ(get("two.txt"), "\nrow");
}

TEST_F(LineOutputTest, ANewFileClosesTheOldOne) {
  LineOutput out(screen_);
  out.set_file(path("network.txt"));
  out.set_capture(true);
  out.line("first");
  // The new name commits network.txt first; capture_ is untouched, so lines go on to paj.txt.
  out.set_file(path("paj.txt"));
  out.line("second");  // capture stays on
  out.set_file("");
  EXPECT_EQ(get("network.txt"), "\nfirst");
  EXPECT_EQ(get("paj.txt"), "\nsecond");
}

TEST_F(LineOutputTest, ExistingFileIsReplacedWhenClosed) {
  std::ofstream(path("temp.txt"), std::ios::binary) << "an older and much longer capture";
  LineOutput out(screen_);
  out.set_file(path("temp.txt"));
  // The capture is written beside the file, so the old contents stay under the name until it is
  // closed.
  EXPECT_EQ(get("temp.txt"), "an older and much longer capture");
  out.set_capture(true);
  out.line("new");
  out.set_file("");
  EXPECT_EQ(get("temp.txt"), "\nnew");
}

TEST_F(LineOutputTest, TxtIsAddedToANameWithoutExtension) {
  fs::create_directory(dir_ / "sub.dir");
  // A trailing dot counts as an extension; a dot only in a folder name does not.
  struct {
    string name;
    string file;
  } cases[] = {
      {"temp", "temp.txt"},
      {"paj.txt", "paj.txt"},
      {"coocc.dat", "coocc.dat"},
      {"name.", "name."},
      {"sub.dir/plain", "sub.dir/plain.txt"},  // a point before the last '/' is no extension
      {"sub.dir/x.csv", "sub.dir/x.csv"},
  };
  for (const auto& c : cases) {
    LineOutput out(screen_);
    out.set_file(path(c.name));
    out.set_capture(true);
    out.line(c.name);
    out.set_file("");
    EXPECT_TRUE(fs::exists(dir_ / c.file)) << c.name;
    EXPECT_EQ(get(c.file), "\n" + c.name) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "temp"));
  EXPECT_FALSE(fs::exists(dir_ / "paj.txt.txt"));
}

TEST_F(LineOutputTest, UnwritableFileLeavesTheScreenOnlyAndSaysSo) {
  LineOutput out(screen_);
  // The folder does not exist, so creation fails; the message shows ".txt" because the extension
  // is added before opening.
  const string name = path("no-such-dir/temp");
  testing::internal::CaptureStderr();
  out.set_file(name);
  out.set_capture(true);
  out.line("shown");
  out.set_file("");
  const string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "quorvex: cannot write " + name + ".txt: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "no-such-dir"));
  ASSERT_EQ(screen_.lines.size(), 1u);
  EXPECT_EQ(screen_.lines[0], "shown");
}

TEST_F(LineOutputTest, CaptureFollowsAfterAFailedFile) {
  LineOutput out(screen_);
  testing::internal::CaptureStderr();
  out.set_file(path("missing/a.txt"));
  out.set_capture(true);
  // The failed file was dropped, so capture is on but capturing() is false, and "lost" reaches the
  // screen only.
  EXPECT_FALSE(out.capturing());
  out.line("lost");
  out.set_file(path("b.txt"));  // capture still on: the next file gets lines
  EXPECT_TRUE(out.capturing());
  out.line("kept");
  out.set_file("");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(get("b.txt"), "\nkept");
}

TEST_F(LineOutputTest, FailedWritesAreReportedOnceAndKeepThePreviousFile) {
  std::ofstream(path("temp.txt"), std::ios::binary) << "previous";
  LineOutput out(screen_);
  testing::internal::CaptureStderr();
  out.set_file(path("temp.txt"));
  out.set_capture(true);
  {
    testing_limits::FileSizeLimit limit(1000);  // a full disk, as far as this file is concerned
    // Under the 1000-byte limit the writes fail partway. line reports only the first failure and
    // set_file does not report it again, so exactly one message appears while all 20000 lines
    // reach the screen.
    for (int i = 0; i < 20000; ++i) out.line("a line of the capture");
    out.set_file("");
  }
  const string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "quorvex: cannot write " + path("temp.txt") + ": File too large\n");
  EXPECT_EQ(screen_.lines.size(), 20000u);
  EXPECT_FALSE(out.last_written());
  EXPECT_EQ(get("temp.txt"), "previous");
  // Only temp.txt is left: the partial capture is not left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LineOutputTest, ASymlinkAtTheNameIsReplacedNotFollowed) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "victim", std::ios::binary) << "keep me";
  // Closing renames the capture over the link itself, so the name becomes a plain file and the
  // target is untouched.
  fs::create_symlink(outside / "victim", dir_ / "network.txt");
  LineOutput out(screen_);
  out.set_file(path("network.txt"));
  out.set_capture(true);
  out.line("row");
  out.set_file("");
  EXPECT_FALSE(fs::is_symlink(dir_ / "network.txt"));
  EXPECT_EQ(get("network.txt"), "\nrow");
  EXPECT_EQ(get("outside/victim"), "keep me");
}

TEST_F(LineOutputTest, AnUnclosedCaptureLeavesThePreviousFile) {
  std::ofstream(path("paj.txt"), std::ios::binary) << "previous";
  {
    LineOutput out(screen_);
    out.set_file(path("paj.txt"));
    out.set_capture(true);
    out.line("last");
  }  // an interrupted run unwinds without closing the capture
  EXPECT_EQ(get("paj.txt"), "previous");
  // paj.txt alone remains: no unfinished capture is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace platform
