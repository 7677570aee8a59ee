#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"

namespace platform {

namespace {

constexpr size_t kBuffer = 1 << 16;
constexpr int kTries = 100;

// Eight letters or digits that another user cannot guess.
std::string random_suffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's randomness: still unique, if less secret; O_EXCL
    // keeps it safe either way.
    static unsigned long counter = 0;
    unsigned long mix = (static_cast<unsigned long>(std::time(nullptr)) * 2654435761UL) ^
                        (static_cast<unsigned long>(::getpid()) << 16) ^ (++counter * 40503UL);
    for (auto& b : bytes) b = static_cast<unsigned char>(mix >>= 3);
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// 0666 less the umask, as open() makes a new file. The umask can only be
// read by setting it; the run has one thread, so nothing is created
// meanwhile.
mode_t usual_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

mode_t owner_needs(AtomicFile::Then then) {
  switch (then) {
    case AtomicFile::Then::kReadBack:
      return S_IRUSR;
    case AtomicFile::Then::kChanged:
      return S_IRUSR | S_IWUSR;
    case AtomicFile::Then::kLeftAlone:
      break;
  }
  return 0;
}

// The group may do only what others may: for a file left in the runner's
// group instead of its own.
mode_t group_as_others(mode_t mode) { return (mode & ~S_IRWXG) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3)); }

}  // namespace

AtomicFile::AtomicFile(const std::string& target, Then then) : target_(target), then_(then) {
  auto& remembered = erased_files();
  if (auto it = remembered.find(target); it != remembered.end()) {
    erased_ = it->second;
    remembered.erase(it);
  }
  std::string base = target;
  size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    folder_ = target.substr(0, slash + 1);
    base = target.substr(slash + 1);
  }
  // Invariant 1; invariant 6: no other user may open it while it is filled.
  for (int i = 0; i < kTries && fd_ < 0; ++i) {
    temp_ = folder_ + "." + base + "." + random_suffix();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd_ < 0) {
    fail(errno);
    temp_.clear();
  }
}

AtomicFile::~AtomicFile() { abandon(); }

std::string AtomicFile::error() const { return error_ == 0 ? "" : std::strerror(error_); }

void AtomicFile::fail(int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFile::write(std::string_view bytes) {
  if (!ok()) return false;
  if (buffer_.size() + bytes.size() <= kBuffer) {
    buffer_.append(bytes);
    return buffer_.size() < kBuffer || flush();
  }
  if (!flush()) return false;
  if (bytes.size() < kBuffer) {
    buffer_.append(bytes);
    return true;
  }
  if (write_all(fd_, bytes.data(), bytes.size()) != bytes.size()) fail(errno);
  return ok();
}

bool AtomicFile::flush() {
  if (!ok()) return false;
  if (write_all(fd_, buffer_.data(), buffer_.size()) != buffer_.size()) fail(errno);
  buffer_.clear();
  return ok();
}

// Invariant 6. Nothing here fails the commit: what the system refuses
// leaves the file narrower than asked (the runner's group cut to others'
// rights, or the runner's alone), never wider.
void AtomicFile::take_over_access() {
  std::optional<Access> old;
  struct stat st;
  if (::lstat(target_.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) old = Access{st.st_mode, st.st_uid, st.st_gid};
  } else if (errno == ENOENT) {
    old = erased_;
  }
  mode_t mode = usual_mode();
  if (old) {
    mode = old->mode & 0777;
    struct stat mine;
    const bool have_mine = ::fstat(fd_, &mine) == 0;
    if (!have_mine || (old->gid != mine.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), old->gid) != 0)) {
      mode = group_as_others(mode);
    }
    struct stat folder;
    if (have_mine && mine.st_uid == 0 && old->uid != 0 &&
        ::stat(folder_.empty() ? "." : folder_.c_str(), &folder) == 0 && folder.st_uid == old->uid &&
        ::fchown(fd_, old->uid, static_cast<gid_t>(-1)) != 0) {
      // Refused (a root without the right, as over NFS): root's file.
    }
  }
  if (::fchmod(fd_, mode | owner_needs(then_)) != 0) {
    // A file system without modes: as it gives them.
  }
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    errno = error_;
    return false;
  }
  flush();
  if (ok()) take_over_access();
  // Invariant 3: the close reports what delayed writes could not store.
  if (::close(fd_) != 0 && errno != EINTR) fail(errno);
  fd_ = -1;
  if (ok() && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  if (!ok()) {
    abandon();
    errno = error_;  // the reason, not the clean-up's
    return false;
  }
  temp_.clear();
  return true;
}

// The run has one thread.
std::map<std::string, AtomicFile::Access>& AtomicFile::erased_files() {
  static std::map<std::string, Access> files;
  return files;
}

void erase_to_remake(const std::string& name) {
  auto& remembered = AtomicFile::erased_files();
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    remembered[name] = AtomicFile::Access{st.st_mode, st.st_uid, st.st_gid};
  } else {
    remembered.erase(name);
  }
  f_erase(name);
}

void report_write_failure(const AtomicFile& file) { report_write_failure(file.target(), file.error()); }

}  // namespace platform
