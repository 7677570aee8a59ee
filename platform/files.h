// Low-level files: raw bytes, no line-end translation. Handles are small
// integers; -1 is the failed handle, and every call on it does nothing.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

int f_open(const std::string& name);    // read-only
int f_create(const std::string& name);  // create or truncate, read-write
// Reads up to n bytes into the start of buffer; the later bytes of buffer keep
// their content. -1 when buffer holds fewer than n bytes or the handle is bad.
long f_read(int handle, std::string& buffer, long n);
// Writes the first n bytes of s (all of it when n < 0); n is capped at s's length.
long f_write(int handle, const std::string& s, long n = -1);
void f_close(int handle);
void f_erase(const std::string& name);  // a missing file is silently ignored
bool file_exists(const std::string& name);

// Writes n bytes to the descriptor, again after EINTR and after a short
// write. Gives the count written: n, or fewer when a write failed (errno
// then tells why) or made no progress. Async-signal-safe.
size_t write_all(int fd, const char* data, size_t n);

// What tells, without reading it, that a file is the one seen before and
// unchanged: its device, inode, size, modification time and status-change
// time. A user can set the modification time back (touch -d); the
// status-change time only the system sets. A missing file has the stamp of
// none (exists false).
struct FileStamp {
  bool exists = false;
  unsigned long long dev = 0, ino = 0, size = 0;
  long long mtime_s = 0, mtime_ns = 0;
  long long ctime_s = 0, ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& name);

}  // namespace platform
