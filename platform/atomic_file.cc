#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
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

}  // namespace

AtomicFile::AtomicFile(const std::string& target, int mode) : target_(target) {
  std::string dir, base = target;
  size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    dir = target.substr(0, slash + 1);
    base = target.substr(slash + 1);
  }
  // Invariant 1.
  for (int i = 0; i < kTries && fd_ < 0; ++i) {
    temp_ = dir + "." + base + "." + random_suffix();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(mode));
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

bool AtomicFile::commit() {
  if (fd_ < 0) {
    errno = error_;
    return false;
  }
  flush();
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

void report_write_failure(const AtomicFile& file) { report_write_failure(file.target(), file.error()); }

}  // namespace platform
