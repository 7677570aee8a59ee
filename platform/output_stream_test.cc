#include "platform/output_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/errors.h"
#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

class OutputStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }
  std::string written() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing_folder::TempFolder folder_{"quorvex-output-stream"};
  std::string path_ = (folder_.path() / "out.log").string();
  int fd_ = -1;
};

// Lines of 100 bytes, each telling its number, so that a line lost, doubled
// or out of place shows.
std::string numbered_lines(int n) {
  std::string all;
  for (int i = 0; i < n; ++i) {
    std::string line = std::to_string(i);
    all += line + std::string(99 - line.size(), '.') + '\n';
  }
  return all;
}

TEST_F(OutputStreamTest, BytesGoOutInOrderOncePastABlockOrFlushed) {
  OutputStream out(fd_, "out.log");
  out << "first line" << '\n';
  EXPECT_EQ(written(), "");  // a file is written in blocks, not by the line
  const std::string lines = numbered_lines(1000);
  out << lines;
  out.flush();
  EXPECT_EQ(written(), "first line\n" + lines);
  EXPECT_EQ(out.error(), 0);
}

// Past a file size limit, as on a full disk: the output ends where the
// failure left it, the failure is reported once with its reason, and
// nothing more is written, even once writing would work again.
TEST_F(OutputStreamTest, FailureReportedOnceAndNothingWrittenAfterIt) {
  const std::string lines = numbered_lines(300);
  OutputStream out(fd_, "out.log");
  testing::internal::CaptureStderr();
  {
    testing_limits::FileSizeLimit limit(10000);
    out << lines;
    out.flush();
  }
  out << "more\n";
  out.flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvex: cannot write out.log: File too large\n");
  EXPECT_EQ(out.error(), EFBIG);
  EXPECT_EQ(written(), lines.substr(0, 10000));
  EXPECT_TRUE(write_failed());
}

// A closed pipe is the SIGPIPE ending's to report, not this stream's.
TEST(OutputStream, ClosedPipeIsNotReported) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ::close(p[0]);
  auto old = std::signal(SIGPIPE, SIG_IGN);
  testing::internal::CaptureStderr();
  {
    OutputStream out(p[1], "standard output");
    out << "a line\n";
    out.flush();
    EXPECT_EQ(out.error(), EPIPE);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::signal(SIGPIPE, old);
  ::close(p[1]);
}

}  // namespace
}  // namespace platform
