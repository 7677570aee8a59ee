// PlainScreen: the screen of a run without a terminal. The grid is kept as
// always; in addition every line of line output is written to a stream
// (standard output in the program) as the text and a line feed, so that a
// scripted run leaves its output lines in a log.
#pragma once

#include <ostream>
#include <string>

#include "platform/screen.h"

namespace platform {

class PlainScreen : public Screen {
 public:
  explicit PlainScreen(std::ostream& out) : out_(out) {}
  void line(const std::string& text) override;

 private:
  std::ostream& out_;
};

}  // namespace platform
