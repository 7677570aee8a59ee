// StdinKeys: the keys of the run read as bytes from a file descriptor
// (standard input when no terminal screen is used), so that a run can be
// scripted with a pipe or a file. CR, LF and CR LF are one Enter each, a
// lone ESC is Esc, and the usual ANSI sequences give the arrows, PgUp/PgDn,
// Home/End, Delete and Shift-Tab. At the end of the input, or when reading
// fails, every call gives EndOfInput. The descriptor stays owned by the
// caller.
#pragma once

#include <optional>
#include <string>

#include "platform/keys.h"

namespace platform {

class StdinKeys : public KeySource {
 public:
  explicit StdinKeys(int fd = 0) : fd_(fd) {}
  KeyEvent next() override;

 private:
  // The next byte, or -1 at the end of the input. With wait_ms >= 0 it
  // gives -2 when no byte came within that time.
  int byte(int wait_ms = -1);
  std::optional<KeyEvent> escape();

  int fd_;
  bool eof_ = false;
  bool after_cr_ = false;  // the last byte taken was CR
  std::string pending_;  // bytes read ahead but not used yet
};

}  // namespace platform
