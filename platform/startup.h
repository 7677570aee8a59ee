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
#pragma once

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

}  // namespace platform
