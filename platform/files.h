// Low-level files: raw bytes, no line-end translation. Handles are small
// integers; -1 is the failed handle, and every call on it does nothing.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

int f_open(const std::string& name);    // read-only
int f_create(const std::string& name);  // create or truncate, read-write
// Reads up to n bytes into the start of buffer; the later bytes of buffer keep
// their content. Gives the count read, 0 at the end of the file; -1 when
// buffer holds fewer than n bytes or the handle is bad. A read error ends
// the read like the end of the file does (the count so far, -1 when no
// byte came), and f_error() then tells it from the end.
long f_read(int handle, std::string& buffer, long n);
// The system's error number of the read error met on this handle, 0 while
// none was met (and for a bad handle). After a read error the handle stays
// at its end: later reads give 0.
int f_error(int handle);
// Error 101 (platform/errors.h read_error) when a read on handle met a read
// error, named after the file; nothing otherwise. Returns when the user
// ignored it: the error then stands for the end of the file.
void check_read(int handle, const std::string& name);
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
