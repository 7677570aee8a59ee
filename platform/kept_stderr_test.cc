/*
 * Checks that keep_stderr holds back whatever reaches descriptor 2, through stdio or write, until
 * give_back_stderr copies it out in order. It also checks that a second give-back and an empty
 * keep write nothing. StderrPipe points descriptor 2 at a pipe for each test so the test can read
 * what arrived.
 */
#include "platform/kept_stderr.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

// Standard error on a pipe for the life of the object; the test reads it.
struct StderrPipe {
  StderrPipe() {
    EXPECT_EQ(pipe(fds), 0);
    // The real standard error is duplicated so the destructor can point descriptor 2 back at it;
    // the pipe's write end can then be closed, as descriptor 2 holds it.
    real = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
  }
  ~StderrPipe() {
    dup2(real, 2);
    close(real);
    close(fds[0]);
  }
  bool has_bytes() {
    // A zero timeout makes this a check that never blocks.
    pollfd p{fds[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  std::string take() {
    std::string got;
    char buf[256];
    while (has_bytes()) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
    return got;
  }
  int fds[2];
  int real;
};

TEST(KeptStderr, MessagesWaitUntilGivenBackThenComeInOrder) {
  StderrPipe err;
  ASSERT_TRUE(keep_stderr());
  std::fprintf(stderr, "quorvex: cannot write a.txt: No space left on device\n");
  ASSERT_EQ(write(2, "second\n", 7), 7);
  EXPECT_FALSE(err.has_bytes());
  give_back_stderr();
  std::fprintf(stderr, "after\n");
  give_back_stderr();  // nothing more to do
  EXPECT_EQ(err.take(), "quorvex: cannot write a.txt: No space left on device\nsecond\nafter\n");
}

TEST(KeptStderr, NothingKeptNothingWritten) {
  StderrPipe err;
  ASSERT_TRUE(keep_stderr());
  give_back_stderr();
  EXPECT_EQ(err.take(), "");
}

}  // namespace
}  // namespace platform
