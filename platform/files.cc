// Low-level files over POSIX descriptors, raw bytes.
//
// A handle is an index into a small table of open descriptors; -1 is the
// failed handle. Any handle that is not open (negative, past the table, or
// closed) is bad: reads give -1, writes write nothing and give 0, closing
// does nothing.
//
// Choices left open by the header, made here:
//   - f_read with n < 0 gives -1 (nothing to read into); n = 0 gives 0.
//   - A read or write error after some bytes gives the count so far; a read
//     error before any byte gives -1. The read error's errno is kept with
//     the handle (f_error) until it is closed, and the handle reads as at
//     its end from then on: a caller that goes on after the error does not
//     read past bytes it never saw.
//   - file_exists is true for anything at that name but a directory.
//   - The empty name opens, creates and erases nothing.
//   - Only a regular file (or a symlink to one) can be opened: a directory,
//     a FIFO or a device is refused at once, without waiting for a writer,
//     so geo.txt as /dev/zero or as a FIFO is an error instead of a hang.
//   - A read interrupted by Ctrl-C or SIGTERM ends the run (Interrupted).
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/errors.h"
#include "platform/interrupt.h"

namespace platform {

namespace {

struct Slot {
  int fd = -1;    // -1 marks a free slot
  int error = 0;  // errno of the read error met, 0 while none
};

std::vector<Slot>& table() {
  static std::vector<Slot> slots;
  return slots;
}

int add_handle(int fd) {
  if (fd < 0) return -1;
  auto& slots = table();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].fd < 0) {
      slots[i] = Slot{fd, 0};
      return static_cast<int>(i);
    }
  }
  slots.push_back(Slot{fd, 0});
  return static_cast<int>(slots.size() - 1);
}

// The slot of an open handle, else nullptr.
Slot* slot_of(int handle) {
  auto& slots = table();
  if (handle < 0 || static_cast<size_t>(handle) >= slots.size()) return nullptr;
  Slot* s = &slots[static_cast<size_t>(handle)];
  return s->fd < 0 ? nullptr : s;
}

// The descriptor of an open handle, else -1.
int fd_of(int handle) {
  Slot* s = slot_of(handle);
  return s ? s->fd : -1;
}

int open_retrying(const std::string& name, int flags, mode_t mode = 0) {
  if (name.empty()) return -1;
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int f_open(const std::string& name) {
  // O_NONBLOCK: a FIFO without a writer would otherwise hold the open.
  int fd = open_retrying(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int why = 0;
  if (::fstat(fd, &st) != 0) {
    why = errno;
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (why != 0) {
    ::close(fd);
    errno = why;
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_RDONLY);
  return add_handle(fd);
}

int f_create(const std::string& name) {
  return add_handle(open_retrying(name, O_RDWR | O_CREAT | O_TRUNC, 0666));
}

long f_read(int handle, std::string& buffer, long n) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr || n < 0 || buffer.size() < static_cast<unsigned long>(n)) return -1;
  if (slot->error != 0) return 0;
  const int fd = slot->fd;
  long got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, &buffer[static_cast<size_t>(got)], static_cast<size_t>(n - got));
    if (r < 0) {
      if (errno == EINTR) {
        check_interrupt();
        continue;
      }
      slot->error = errno != 0 ? errno : EIO;
      return got > 0 ? got : -1;
    }
    if (r == 0) break;  // end of file
    got += r;
  }
  return got;
}

int f_error(int handle) {
  Slot* slot = slot_of(handle);
  return slot ? slot->error : 0;
}

void check_read(int handle, const std::string& name) {
  if (int err = f_error(handle); err != 0) raise(read_error(name, err));
}

long f_write(int handle, const std::string& s, long n) {
  int fd = fd_of(handle);
  if (fd < 0) return 0;
  size_t want = n < 0 || static_cast<unsigned long>(n) > s.size() ? s.size() : static_cast<size_t>(n);
  return static_cast<long>(write_all(fd, s.data(), want));
}

void f_close(int handle) {
  int fd = fd_of(handle);
  if (fd < 0) return;
  ::close(fd);  // not retried on EINTR: the descriptor is released either way
  table()[static_cast<size_t>(handle)] = Slot{};
}

void f_erase(const std::string& name) {
  if (!name.empty()) ::unlink(name.c_str());
}

bool file_exists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

size_t write_all(int fd, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return done;
}

FileStamp file_stamp(const std::string& name) {
  FileStamp s;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = static_cast<unsigned long long>(st.st_size);
  s.mtime_s = st.st_mtim.tv_sec;
  s.mtime_ns = st.st_mtim.tv_nsec;
  s.ctime_s = st.st_ctim.tv_sec;
  s.ctime_ns = st.st_ctim.tv_nsec;
  return s;
}

}  // namespace platform
