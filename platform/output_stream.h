// OutputStream: the run's lines on standard output. std::cout would carry
// them, but a write that fails leaves it only a failbit, and the system's
// reason is gone by the time anybody looks. This stream writes its own
// buffer to the descriptor, so it knows why a write failed: the first
// failure is reported at once as an output that could not be written whole
// (platform/errors.h report_write_failure: "quorvex: cannot write standard
// output: REASON", and exit code 3 at the end). A closed pipe is not
// reported here: SIGPIPE ends the run with its own message
// (platform/interrupt.h), and so does a signal that cut a write short.
//
// Invariants:
//   1. Bytes go out in the order written, in pieces of at most one buffer
//      plus the piece that filled it.
//   2. After the first failed write nothing more is written: the output
//      ends where the failure left it, with no hole in the middle.
//   3. Buffered as stdio buffers standard output: line by line on a
//      terminal, else in blocks of the descriptor's preferred size.
//
// Who owns what: the descriptor stays the caller's, open for the stream's
// lifetime. The owner flushes before it looks at the run's exit code; the
// destructor flushes what is left, for the ways out that skip that.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace platform {

class OutputStream : public std::ostream {
 public:
  // name is what a failure report calls the output ("standard output").
  OutputStream(int fd, std::string name);
  ~OutputStream() override;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // The errno of the failed write, 0 while none failed (a closed pipe
  // included, which is not reported).
  int error() const { return buffer_.error(); }

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(int fd, std::string name);
    int error() const { return error_; }
    // Writes out what is held; false once a write has failed.
    bool drain();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return drain() ? 0 : -1; }

   private:
    void held_more(bool line_ended);
    void stop(int err);

    int fd_;
    std::string name_;
    bool by_line_ = false;
    size_t size_ = 0;
    std::string held_;
    int error_ = 0;
    bool stopped_ = false;
  };

  Buffer buffer_;
};

}  // namespace platform
