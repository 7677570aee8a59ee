// Line output and line capture. Each line goes to the screen and, while
// capture is on and a capture file is open, to that file as LF + text
// (flushed at once unless the file's lines are buffered). A capture file that cannot be created leaves the lines
// on the screen only and says so on standard error.
#pragma once

#include <cstdio>
#include <string>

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
  // capture off.
  void set_file(const std::string& name);
  void set_capture(bool on) { capture_ = on; }
  // The file's lines are buffered instead of flushed one by one, until it
  // is closed: for a capture file that is read only after it is closed.
  // Lasts until the next set_file.
  void buffer_lines() { flush_each_ = false; }
  bool capturing() const { return capture_ && file_ != nullptr; }

  void line(const std::string& text);
  void line() { line(std::string()); }

 private:
  Screen& screen_;
  std::FILE* file_ = nullptr;
  bool capture_ = false;
  bool flush_each_ = true;
  bool reported_ = false;  // a failed write of this file was told
};

}  // namespace platform
