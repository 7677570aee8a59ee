#include "platform/startup.h"
#include "tests/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

bool is_dev_null(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
         S_ISCHR(a.st_mode);
}

// Each closed standard descriptor comes back on /dev/null, so the next file
// opened gets a number above 2; open ones stay as they were.
TEST(Startup, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  for (int closed : {0b001, 0b010, 0b100, 0b111}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int keep = fcntl(1, F_DUPFD, 3);  // to tell whether fd 1 was left alone
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) close(fd);
      }
      open_missing_std_fds();
      int next = open("/dev/null", O_RDONLY);
      bool ok = next > 2;
      for (int fd = 0; fd <= 2; ++fd) ok = ok && fcntl(fd, F_GETFD) != -1;
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) ok = ok && is_dev_null(fd);
      }
      if (!(closed & 0b010)) {
        struct stat a, b;
        ok = ok && fstat(1, &a) == 0 && fstat(keep, &b) == 0 && a.st_ino == b.st_ino;
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "closed set " << closed;
  }
}

TEST(Startup, SecondLockOnAFolderIsBusyUntilTheFirstEnds) {
  testing_folder::TempFolder folder("startup_test");
  std::string dir = folder.str();
  {
    FolderLock first;
    ASSERT_EQ(first.take(dir.c_str()), FolderLock::Result::Held);
    // flock is per open file: a second lock in this process is refused as
    // one in another process would be.
    FolderLock second;
    EXPECT_EQ(second.take(dir.c_str()), FolderLock::Result::Busy);
  }
  FolderLock again;
  EXPECT_EQ(again.take(dir.c_str()), FolderLock::Result::Held);
  FolderLock missing;
  EXPECT_EQ(missing.take((dir + "/none").c_str()), FolderLock::Result::Unlockable);
}

}  // namespace
}  // namespace platform
