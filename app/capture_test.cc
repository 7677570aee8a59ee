#include "app/capture.h"

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/phase_env.h"

namespace {

using phase_env::read_file;
using phase_env::write_file;

class Capture : public phase_env::PhaseEnv {};

// Printable bytes that never repeat in a short stretch, so that a block
// copied twice or out of place shows.
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('!' + (i * 7 + i / 94) % 94);
  return s;
}

TEST_F(Capture, CopyDropsTheFirstByte) {
  struct Case {
    const char* what;
    std::string capture, out;
  };
  const std::string body600 = pattern(599);
  const std::string body1024 = pattern(1023) + "\n";
  const Case cases[] = {
      {"header only", "\ntype,latitude,longitude,name,desc,color,n,width,end_track",
       "type,latitude,longitude,name,desc,color,n,width,end_track"},
      {"600 bytes", "\n" + body600, body600},
      {"exact multiple of 512 after the first byte", "\n" + body1024, body1024},
      {"0x1A removed", "\nhead\nrow\x1a with mark,,\x1a", "head\nrow with mark,,"},
      {"line feed at the end stays", "\n0,3\n3,0\n", "0,3\n3,0\n"},
      {"single line feed", "\n", ""},
      {"blanks at the very end go", "\nrow   ", "row"},
      {"empty capture", "", ""},
  };
  for (const Case& c : cases) {
    write_file("temp.txt", c.capture);
    app::output_copy(run_, "out.txt");
    EXPECT_EQ(read_file("out.txt"), c.out) << c.what;
  }
}

// A capture longer than one read: the 0x1A bytes go everywhere, but only the
// short block at the end loses its trailing blanks.
TEST_F(Capture, EofBytesGoEverywhereBlanksOnlyAtTheEnd) {
  const std::string p = pattern(65536);
  std::string whole = p;  // 128 blocks of 512: one full read
  whole[100] = '\x1a';
  whole.replace(65531, 5, "  \x1a \x1a");
  const std::string tail = "tail\x1a end  \x1a  ";
  write_file("temp.txt", "\n" + whole + tail);
  app::output_copy(run_, "out.txt");
  EXPECT_EQ(read_file("out.txt"), p.substr(0, 100) + p.substr(101, 65430) + "   " + "tail end");
}

TEST_F(Capture, SecondCopyReplacesLongerFile) {
  write_file("temp.txt", "\n" + pattern(3000));
  app::output_copy(run_, "out.txt");
  write_file("temp.txt", "\nshort");
  app::output_copy(run_, "out.txt");
  EXPECT_EQ(read_file("out.txt"), "short");
}

TEST_F(Capture, MissingCaptureGivesEmptyOutput) {
  write_file("out.txt", "old");
  app::output_copy(run_, "out.txt");
  EXPECT_TRUE(platform::file_exists("out.txt"));
  EXPECT_EQ(read_file("out.txt"), "");
}

// A capture file that fails while read would give an output without its
// last rows: the output is one that could not be written whole, and the
// previous one stays. /proc/self/mem fails on its first read.
TEST_F(Capture, ReadErrorKeepsThePreviousOutput) {
  ASSERT_EQ(symlink("/proc/self/mem", "temp.txt"), 0);
  write_file("out.txt", "old");
  testing::internal::CaptureStderr();
  app::output_copy(run_, "out.txt");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvex: cannot write out.txt: temp.txt: Input/output error\n");
  EXPECT_EQ(read_file("out.txt"), "old");
  EXPECT_TRUE(platform::write_failed());
  EXPECT_TRUE(box_.codes().empty());
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }
}

TEST_F(Capture, CapturedLinesThenCopy) {
  write_file("temp.txt", "left from before, longer than the new capture");
  app::open_capture(run_);
  run_.out.line("a,b");
  run_.out.line("c,d");
  app::close_capture(run_);
  run_.out.line("not captured");
  EXPECT_EQ(read_file("temp.txt"), "\na,b\nc,d");
  app::output_copy(run_, "out.txt");
  EXPECT_EQ(read_file("out.txt"), "a,b\nc,d");
  EXPECT_EQ(run_.vars.text("vinp"), "temp.txt");
  EXPECT_EQ(run_.vars.text("vout"), "out.txt");
}

}  // namespace
