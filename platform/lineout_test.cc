#include "platform/lineout.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::string;

class RecordingScreen : public Screen {
 public:
  void line(const string& text) override {
    lines.push_back(text);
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
  // Flushed at once: the file holds both lines before it is closed.
  EXPECT_EQ(get("temp.txt"), "\ntype,latitude,longitude,name\nW,51.44164,5.46972,Eindhoven; Netherlands,,");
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
  EXPECT_EQ(get("temp.txt"), "\ncaptured");
  EXPECT_EQ(screen_.row_text(3), "captured" + string(72, ' '));  // lines appear from row 1
}

TEST_F(LineOutputTest, CaptureOnWithoutFileWritesNothing) {
  LineOutput out(screen_);
  out.set_capture(true);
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
  out.line("2");
  out.set_capture(true);
  out.line("3");
  out.set_file("");
  EXPECT_EQ(get("a.txt"), "\n1");
  EXPECT_EQ(get("b.txt"), "\n3");
}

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
  out.set_file(path("paj.txt"));
  out.line("second");  // capture stays on
  out.set_file("");
  EXPECT_EQ(get("network.txt"), "\nfirst");
  EXPECT_EQ(get("paj.txt"), "\nsecond");
}

TEST_F(LineOutputTest, ExistingFileIsTruncated) {
  std::ofstream(path("temp.txt"), std::ios::binary) << "an older and much longer capture";
  LineOutput out(screen_);
  out.set_file(path("temp.txt"));
  EXPECT_EQ(get("temp.txt"), "");
  out.set_capture(true);
  out.line("new");
  out.set_file("");
  EXPECT_EQ(get("temp.txt"), "\nnew");
}

TEST_F(LineOutputTest, TxtIsAddedToANameWithoutExtension) {
  fs::create_directory(dir_ / "sub.dir");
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
  EXPECT_FALSE(out.capturing());
  out.line("lost");
  out.set_file(path("b.txt"));  // capture still on: the next file gets lines
  EXPECT_TRUE(out.capturing());
  out.line("kept");
  out.set_file("");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(get("b.txt"), "\nkept");
}

// Flushed line by line or buffered until the close, a full disk is told
// once.
TEST_F(LineOutputTest, FailedWritesAreReportedOnce) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir_ / "full.txt");
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "flushed");
    screen_.lines.clear();
    LineOutput out(screen_);
    testing::internal::CaptureStderr();
    out.set_file(path("full.txt"));
    if (buffered) out.buffer_lines();
    out.set_capture(true);
    out.line("a");
    out.line("b");
    out.set_file("");
    const string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "quorvex: cannot write the capture file: No space left on device\n");
    EXPECT_EQ(screen_.lines.size(), 2u);
  }
}

TEST_F(LineOutputTest, BufferedLinesReachTheFileWhenItCloses) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "flushed");
    LineOutput out(screen_);
    out.set_file(path("temp.txt"));
    if (buffered) out.buffer_lines();
    out.set_capture(true);
    out.line("a");
    out.line("b");
    EXPECT_EQ(get("temp.txt"), buffered ? "" : "\na\nb");
    out.set_file("");
    EXPECT_EQ(get("temp.txt"), "\na\nb");
    // The next file flushes each line again.
    out.set_file(path("next.txt"));
    out.set_capture(true);
    out.line("c");
    EXPECT_EQ(get("next.txt"), "\nc");
  }
}

TEST_F(LineOutputTest, DestructorClosesTheFile) {
  {
    LineOutput out(screen_);
    out.set_file(path("temp.txt"));
    out.set_capture(true);
    out.line("last");
  }
  EXPECT_EQ(get("temp.txt"), "\nlast");
}

}  // namespace
}  // namespace platform
