#include "platform/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void open_missing_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the ones below are open by now.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::Result FolderLock::take(const char* dir) {
  if (fd_ >= 0) return Result::Held;
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Unlockable;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const Result r = errno == EWOULDBLOCK ? Result::Busy : Result::Unlockable;
    ::close(fd);
    return r;
  }
  fd_ = fd;
  return Result::Held;
}

FileLocks::~FileLocks() {
  for (const Lock& l : held_) ::close(l.fd);
}

bool FileLocks::holds(dev_t dev, ino_t ino) const {
  for (const Lock& l : held_) {
    if (l.dev == dev && l.ino == ino) return true;
  }
  return false;
}

FileLocks::Result FileLocks::take(const char* path) {
  // Only a regular file is opened: opening a device or a FIFO can act on it.
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return Result::Unlockable;
  if (holds(st.st_dev, st.st_ino)) return Result::Held;
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path, O_RDWR | flags);
  if (fd < 0) fd = ::open(path, O_RDONLY | flags);
  if (fd < 0) return Result::Unlockable;
  // The file opened, should the name have changed since the stat.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || holds(st.st_dev, st.st_ino)) {
    ::close(fd);
    return regular ? Result::Held : Result::Unlockable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const Result r = errno == EWOULDBLOCK ? Result::Busy : Result::Unlockable;
    ::close(fd);
    return r;
  }
  held_.push_back({st.st_dev, st.st_ino, fd});
  return Result::Held;
}

}  // namespace platform
