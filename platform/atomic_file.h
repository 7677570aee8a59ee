// AtomicFile: the one way the run replaces a file whole (tables, index
// files, output copies, captured text, geo2.txt). The bytes go to a fresh
// file beside the target; commit() renames it over the target.
//
// Invariants:
//   1. The temporary file is made with O_CREAT|O_EXCL|O_NOFOLLOW under a
//      random name in the target's folder: a file or symlink planted there
//      is never opened, truncated or written through.
//   2. The target's name is only ever changed by rename(): readers see the
//      previous file or the complete new one, and a symlink at the target's
//      name is replaced, never followed.
//   3. Every write and the close are checked. After the first failure
//      nothing more is written, commit() renames nothing and the previous
//      file stays in place; error() gives the system's reason.
//   4. A file that is not committed (a failure, an exception, an
//      interruption) has its temporary file removed when the AtomicFile is
//      destroyed.
//   5. Writes are buffered: a caller writing many small pieces makes one
//      system call per buffer, not per piece; flush() empties the buffer.
//   6. The new file takes over the access of the one it replaces, decided
//      at commit() from what lstat() then finds at the target's name and
//      set on the temporary file's descriptor before the rename, so the
//      name never shows the new bytes with other bits:
//      - a regular file there: its permission bits (not the set-id and
//        sticky bits: the new file is data, written by someone else) and
//        its group. When the group cannot be given (the runner is not a
//        member), the group bits are cut to what others may do, so the
//        runner's group gains nothing the old group had. Run as root, the
//        owner is kept as well, when that owner owns the folder: a user's
//        own files stay theirs, and a file that someone else planted in a
//        folder not theirs never makes them the owner of root's output;
//      - nothing, where the run itself erased a regular file just before
//        making this one anew (erase_to_remake): that file, as above;
//      - nothing else, a symlink (never followed, see 2) or anything else:
//        the usual mode of a new file, 0666 less the umask.
//      Either way the owner gets what the run itself needs of the file
//      afterwards (Then), so kept bits never lock the run out of it. Until
//      then the temporary file is the runner's alone (0600), and a failed
//      commit leaves the previous file with its access untouched.
// No fsync: a crash of the machine may lose the newest file, which the next
// run makes again; the run's speed matters more here.
//
// Who owns what: the AtomicFile owns its descriptor and its temporary file;
// the caller owns the target's name. What erase_to_remake() remembers of an
// erased file lives here until the next AtomicFile for the same name (spelt
// the same way) takes it.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
 public:
  // What the run does with the file once it is in place: the owner always
  // gets what that needs (invariant 6).
  enum class Then {
    kLeftAlone,  // an output: the bits as kept
    kReadBack,   // read again by the run (temp.txt, geo2.txt): owner read
    kChanged,    // opened again to be changed (tables): owner read and write
  };

  // Creates the temporary file for target; ok() tells whether that worked.
  explicit AtomicFile(const std::string& target, Then then = Then::kLeftAlone);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return error_ == 0; }
  const std::string& target() const { return target_; }
  // The system's reason for the first failure ("No space left on device").
  std::string error() const;

  bool write(std::string_view bytes);
  bool flush();
  // Flushes, gives the access of invariant 6, closes and renames over the
  // target (invariant 2). False, and the previous file left as it was,
  // after any failure; errno then holds the first failure's reason.
  bool commit();

 private:
  void fail(int err);
  void abandon();
  void take_over_access();

  // What invariant 6 takes over from a file.
  struct Access {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  };
  // What erase_to_remake() found, by name, until an AtomicFile for that
  // name takes it.
  static std::map<std::string, Access>& erased_files();
  friend void erase_to_remake(const std::string& name);

  std::string target_;
  std::optional<Access> erased_;  // the file erase_to_remake() took from the name
  std::string folder_;            // the target's, "" for the current folder
  std::string temp_;
  Then then_;
  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
};

// Erases name (f_erase) when the run is about to make it anew, remembering
// the access of the regular file that stood there for the next AtomicFile
// made for the same name (invariant 6): a file the run deletes before it
// writes it again keeps its access as one it replaces does.
void erase_to_remake(const std::string& name);

// This file's failure, reported as report_write_failure() in
// platform/errors.h does: its target and the system's reason.
void report_write_failure(const AtomicFile& file);

}  // namespace platform
