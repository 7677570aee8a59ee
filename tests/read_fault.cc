// A preload for the script tests: reads of one file fail with EIO, as they
// do on a failing disk or a dropped network mount, deterministically.
//
//   READ_FAULT_FILE   the file, by the last part of its name ("geo.txt")
//   READ_FAULT_AFTER  the offset from which its reads fail (default 0): a
//                     read that would cross it stops there, the next fails
//
// read, pread and pread64 are wrapped; a table's records, read through a
// mapping, are out of its reach. Without READ_FAULT_FILE it changes nothing.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);

// True when fd is open on the file the faults are for.
bool faulty(int fd) {
  const char* want = getenv("READ_FAULT_FILE");
  if (want == nullptr || *want == '\0') return false;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* base = strrchr(target, '/');
  return strcmp(base ? base + 1 : target, want) == 0;
}

off_t fault_offset() {
  const char* after = getenv("READ_FAULT_AFTER");
  return after ? static_cast<off_t>(atoll(after)) : 0;
}

// How many of n bytes at offset at may be read: -1 (with errno EIO) when
// the read must fail.
ssize_t allowed(off_t at, size_t n) {
  const off_t limit = fault_offset();
  if (at >= limit) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(static_cast<off_t>(n) < limit - at ? static_cast<off_t>(n) : limit - at);
}

ssize_t faulted_pread(PreadFn real, int fd, void* buf, size_t n, off_t at) {
  if (!faulty(fd)) return real(fd, buf, n, at);
  ssize_t room = allowed(at, n);
  if (room < 0) return -1;
  return real(fd, buf, static_cast<size_t>(room), at);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static ReadFn real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  if (!faulty(fd)) return real(fd, buf, n);
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return real(fd, buf, n);
  ssize_t room = allowed(at, n);
  if (room < 0) return -1;
  return real(fd, buf, static_cast<size_t>(room));
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static PreadFn real = reinterpret_cast<PreadFn>(dlsym(RTLD_NEXT, "pread"));
  return faulted_pread(real, fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  static PreadFn real = reinterpret_cast<PreadFn>(dlsym(RTLD_NEXT, "pread64"));
  return faulted_pread(real, fd, buf, n, at);
}
