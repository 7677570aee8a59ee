// Line output and line capture. Each line goes to the screen and, while
// capture is on and a capture file is open, to that file as LF + text. The
// capture is written beside its file and renamed over it when it is closed
// (platform/atomic_file.h): a capture that could not be written whole, or
// that a run left unfinished, leaves the previous file in place. A capture
// file that cannot be created or written leaves the lines on the screen only
// and says so on standard error.
#pragma once

#include <memory>
#include <string>

#include "platform/atomic_file.h"

#include "platform/screen.h"

namespace platform {

class LineOutput {
 public:
  explicit LineOutput(Screen& screen) : screen_(screen) {}
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Directs capture to a file, created or truncated; ".txt" is added to a
  // name without an extension. The empty name closes the file and switches
  // capture off. then: what the run does with the file afterwards
  // (AtomicFile::Then).
  void set_file(const std::string& name, AtomicFile::Then then = AtomicFile::Then::kLeftAlone);
  void set_capture(bool on) { capture_ = on; }
  bool capturing() const { return capture_ && file_ != nullptr; }
  // Whether the last capture file closed was written whole, and if not why.
  bool last_written() const { return last_error_.empty(); }
  const std::string& last_error() const { return last_error_; }

  void line(const std::string& text);
  void line() { line(std::string()); }

 private:
  Screen& screen_;
  std::unique_ptr<AtomicFile> file_;
  std::string last_error_;
  bool capture_ = false;
};

}  // namespace platform
