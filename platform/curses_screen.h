// The terminal front end: curses mode for the lifetime of a CursesTerminal,
// and CursesScreen, which draws the Screen grid on every refresh. The grid
// stays the truth; the terminal only shows it (bytes that are not printable
// ASCII are shown as "?", so that every grid column stays one terminal
// column).
#pragma once

#include "platform/screen.h"

namespace platform {

class CursesTerminal {
 public:
  // Enters curses mode on standard input and output; ok() is false when the
  // terminal cannot be used (then nothing was changed).
  CursesTerminal();
  ~CursesTerminal() { end(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  bool ok() const { return active_; }
  // Gives the terminal back as it was; later calls do nothing.
  void end();

 private:
  bool active_ = false;
};

class CursesScreen : public Screen {
 public:
  void refresh() override;
};

}  // namespace platform
