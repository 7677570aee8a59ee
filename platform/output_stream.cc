/*
 * Bytes written to the stream collect in held_, and overflow and xsputn append to it. held_more
 * drains at the block size or, on a terminal, at a line feed. drain writes until everything is
 * out, and any failure goes through stop, which sets stopped_ so that every later byte is dropped.
 */
#include "platform/output_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/interrupt.h"

namespace platform {

OutputStream::Buffer::Buffer(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat st;
  by_line_ = ::isatty(fd) == 1;
  // The descriptor's preferred block size is used if fstat gives a positive one, else BUFSIZ: a
  // file reporting 4096 drains once 4096 bytes are held.
  size_ = ::fstat(fd, &st) == 0 && st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : BUFSIZ;
  held_.reserve(size_);
}

void OutputStream::Buffer::stop(int err) {
  stopped_ = true;
  held_.clear();
  error_ = err;
  // The closed pipe and the interrupted write end the run on their own.
  if (err == EPIPE || pending_signal() != 0) return;
  report_write_failure(name_, std::strerror(err));
}

bool OutputStream::Buffer::drain() {
  size_t done = 0;
  while (!stopped_ && done < held_.size()) {
    ssize_t w = ::write(fd_, held_.data() + done, held_.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR && pending_signal() == 0) {
      continue;
    } else {
      stop(w < 0 ? errno : EIO);  // a write that takes nothing never will
    }
  }
  held_.clear();
  return !stopped_;
}

void OutputStream::Buffer::held_more(bool line_ended) {
  if (held_.size() >= size_ || (by_line_ && line_ended)) drain();
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
  // eof is not a character to hold; not_eof tells the stream that the call did not fail.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (!stopped_) {
    held_ += traits_type::to_char_type(c);
    held_more(c == '\n');
  }
  return c;
}

std::streamsize OutputStream::Buffer::xsputn(const char* s, std::streamsize n) {
  if (!stopped_ && n > 0) {
    held_.append(s, static_cast<size_t>(n));
    // A line feed anywhere in the piece counts.
    held_more(std::memchr(s, '\n', static_cast<size_t>(n)) != nullptr);
  }
  return n;
}

OutputStream::OutputStream(int fd, std::string name) : std::ostream(nullptr), buffer_(fd, std::move(name)) {
  rdbuf(&buffer_);
}

OutputStream::~OutputStream() { buffer_.drain(); }

}  // namespace platform
