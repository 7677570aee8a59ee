// CursesKeys: the keys of the run from the curses terminal. It waits for a
// key in short slices so that Ctrl-C and SIGTERM are noticed while nobody
// types. When the terminal changes size it redraws the screen and gives
// Key::Resize, for whoever waits on the key to draw again what stands over
// the screen. A terminal that has gone away gives EndOfInput from then on,
// as the end of a script does.
#pragma once

#include "platform/keys.h"
#include "platform/screen.h"

namespace platform {

class CursesKeys : public KeySource {
 public:
  explicit CursesKeys(Screen& screen) : screen_(screen) {}
  KeyEvent next() override;

 private:
  Screen& screen_;
  bool gone_ = false;
};

}  // namespace platform
