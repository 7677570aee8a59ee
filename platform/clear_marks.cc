#include "platform/clear_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

char g_path[256] = {};

// Reads exactly n bytes at off, fewer only at the end of the file.
long read_at(int fd, char* buf, long n, long off) {
  long got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, off + got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += r;
  }
  return got;
}

}  // namespace

void clear_marks_at_end(const char* path) {
  int i = 0;
  for (; path[i] != '\0' && i < static_cast<int>(sizeof g_path) - 1; ++i) g_path[i] = path[i];
  g_path[i] = '\0';
}

bool clear_marks_now() {
  if (g_path[0] == '\0') return true;
  int fd = ::open(g_path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char h[32] = {};  // a short read leaves no byte unset
  bool ok = read_at(fd, reinterpret_cast<char*>(h), 32, 0) == 32;
  const uint32_t count = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24;
  const long header_len = h[8] | h[9] << 8;
  const long record_len = h[10] | h[11] << 8;
  ok = ok && header_len > 32 && record_len > 0;
  // A record is at most 65535 bytes wide, so at least one fits the buffer.
  static char buf[1 << 16];
  const long per_read = sizeof buf / (record_len > 0 ? record_len : 1);
  for (long first = 0; ok && first < static_cast<long>(count); first += per_read) {
    const long want = count - first < per_read ? count - first : per_read;
    const long at = header_len + first * record_len;
    const long got = read_at(fd, buf, want * record_len, at);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (long r = 0; r * record_len < got; ++r) {
      if (buf[r * record_len] == '*' && ::pwrite(fd, " ", 1, at + r * record_len) != 1) ok = false;
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace platform
