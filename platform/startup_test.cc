#include "platform/startup.h"
#include "tests/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

using Lock = FileLocks::Result;

std::string made(const std::string& path) {
  std::ofstream(path) << "table";
  return path;
}

// What a second process gets for path while this one holds it.
Lock in_child(const std::string& path) {
  int p[2];
  if (pipe(p) != 0) return Lock::Unlockable;
  pid_t pid = fork();
  if (pid == 0) {
    FileLocks mine;
    char r = static_cast<char>(mine.take(path.c_str()));
    _exit(write(p[1], &r, 1) == 1 ? 0 : 1);
  }
  close(p[1]);
  char r = static_cast<char>(Lock::Unlockable);
  if (read(p[0], &r, 1) != 1) r = static_cast<char>(Lock::Unlockable);
  close(p[0]);
  waitpid(pid, nullptr, 0);
  return static_cast<Lock>(r);
}

// flock goes with the open file description: a second owner, in this
// process or another, is refused; descriptors of the file opened and closed
// meanwhile (as the table engine does) leave the lock held.
TEST(Startup, FileLockIsBusyForEveryOtherOwnerUntilItsOwnerGoes) {
  testing_folder::TempFolder folder("startup_test");
  const std::string ti = made(folder.path("ti.dbf"));
  {
    FileLocks first;
    ASSERT_EQ(first.take(ti.c_str()), Lock::Held);
    EXPECT_EQ(first.take(ti.c_str()), Lock::Held);  // itself is no other owner
    for (int flags : {O_RDWR, O_RDONLY}) close(open(ti.c_str(), flags));
    FileLocks second;
    EXPECT_EQ(second.take(ti.c_str()), Lock::Busy);
    EXPECT_EQ(in_child(ti), Lock::Busy);
  }
  EXPECT_EQ(in_child(ti), Lock::Held);
  FileLocks again;
  EXPECT_EQ(again.take(ti.c_str()), Lock::Held);
}

// A holder killed outright leaves no lock behind.
TEST(Startup, FileLockEndsWithAKilledHolder) {
  testing_folder::TempFolder folder("startup_test");
  const std::string ti = made(folder.path("ti.dbf"));
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileLocks held;
    char r = held.take(ti.c_str()) == Lock::Held ? 'y' : 'n';
    if (write(p[1], &r, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(p[1]);
  char r = 0;
  ASSERT_EQ(read(p[0], &r, 1), 1);
  close(p[0]);
  ASSERT_EQ(r, 'y');
  FileLocks mine;
  EXPECT_EQ(mine.take(ti.c_str()), Lock::Busy);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(mine.take(ti.c_str()), Lock::Held);
}

// Two folders reaching one table, by a symlink or by a hard link: the lock
// is on the file, whichever name takes it.
TEST(Startup, FileLockHoldsTheFileUnderEveryName) {
  testing_folder::TempFolder folder("startup_test");
  ASSERT_EQ(mkdir(folder.path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.path("b").c_str(), 0755), 0);
  const std::string real = made(folder.path("a/ti.dbf"));
  const std::string sym = folder.path("b/ti.dbf");
  const std::string hard = folder.path("b/words.dbf");
  ASSERT_EQ(symlink(real.c_str(), sym.c_str()), 0);
  ASSERT_EQ(link(real.c_str(), hard.c_str()), 0);
  for (const std::string& first_name : {real, sym, hard}) {
    FileLocks first;
    ASSERT_EQ(first.take(first_name.c_str()), Lock::Held) << first_name;
    FileLocks second;
    for (const std::string& name : {real, sym, hard}) {
      EXPECT_EQ(second.take(name.c_str()), Lock::Busy) << first_name << " then " << name;
    }
  }
}

// One owner may meet one file under two names (ti.dbf and words.dbf hard
// links to one file): it holds it once and is not its own "other owner".
TEST(Startup, FileLockOwnerHoldsHardLinksToOneFileOnce) {
  testing_folder::TempFolder folder("startup_test");
  const std::string ti = made(folder.path("ti.dbf"));
  const std::string words = folder.path("words.dbf");
  ASSERT_EQ(link(ti.c_str(), words.c_str()), 0);
  const std::string coocc = made(folder.path("coocc.dbf"));
  FileLocks owner;
  EXPECT_EQ(owner.take(ti.c_str()), Lock::Held);
  EXPECT_EQ(owner.take(words.c_str()), Lock::Held);
  EXPECT_EQ(owner.take(coocc.c_str()), Lock::Held);
  for (const std::string& name : {ti, words, coocc}) EXPECT_EQ(in_child(name), Lock::Busy) << name;
}

// No regular file there: nothing is held, and nothing waits (a FIFO with
// no writer would block an open for reading).
TEST(Startup, FileLockOnNoRegularFileIsUnlockable) {
  testing_folder::TempFolder folder("startup_test");
  const std::string dir = folder.path("dir.dbf"), fifo = folder.path("fifo.dbf");
  const std::string dangling = folder.path("dangling.dbf");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(folder.path("none.dbf").c_str(), dangling.c_str()), 0);
  FileLocks owner;
  for (const std::string& name : {folder.path("none.dbf"), dir, fifo, dangling, std::string("/dev/null")}) {
    EXPECT_EQ(owner.take(name.c_str()), Lock::Unlockable) << name;
    EXPECT_EQ(in_child(name), Lock::Unlockable) << name;
  }
}

}  // namespace
}  // namespace platform
