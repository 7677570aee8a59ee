// What the process makes sure of before the run touches anything.
//
// Standard descriptors: started with 0, 1 or 2 closed, the first file the
// run opens would take that number, and the error box or the line output
// would be written into a table. open_missing_std_fds() opens each closed
// one on /dev/null; call it before anything else is opened.
//
// FolderLock: one run per folder. Two runs working on the same tables
// spoil each other's results, so a second run must stop before it reads or
// writes anything. The lock is held on the folder itself (flock on a
// descriptor of the directory), so the system drops it when the process
// ends, however it ends, and no lock file is left behind.
//
// FileLocks: the files a run changes in place, locked as files. A table can
// be reached from two folders (a symlink, a hard link), and the folder lock
// does not see that. Each file is locked with flock on a descriptor of its
// own, kept open until the owner goes: the system drops the lock when the
// process ends, however it ends, and closing other descriptors of the file
// (the table engine opens and closes its tables all along) leaves it held,
// where an fcntl record lock would be gone. Locks go by file (device and
// inode), not by name: a file this owner holds under another name is held.
// On NFS, Linux emulates flock by a whole-file lock on the server, which
// needs a descriptor open for writing, so the file is opened read-write
// when it can be.
#pragma once

#include <sys/types.h>

#include <vector>

namespace platform {

void open_missing_std_fds();

class FolderLock {
 public:
  enum class Result {
    Held,       // this process holds the folder until it ends
    Busy,       // another process holds it
    Unlockable, // the folder cannot be locked (unreadable, no flock); not held
  };
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Result take(const char* dir = ".");

 private:
  int fd_ = -1;
};

class FileLocks {
 public:
  enum class Result {
    Held,        // this owner holds the file until it goes
    Busy,        // another owner holds it
    Unlockable,  // no regular file to open there, or no flock on it; not held
  };
  FileLocks() = default;
  ~FileLocks();
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

  Result take(const char* path);

 private:
  struct Lock {
    dev_t dev;
    ino_t ino;
    int fd;
  };
  bool holds(dev_t dev, ino_t ino) const;
  std::vector<Lock> held_;
};

}  // namespace platform
