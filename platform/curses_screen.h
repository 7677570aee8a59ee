// The terminal front end: curses mode for the lifetime of a CursesTerminal,
// and CursesScreen, which draws the Screen grid on every refresh. The grid
// stays the truth; the terminal only shows it (bytes that are not printable
// ASCII are shown as "?", so that every grid column stays one terminal
// column).
//
// While curses mode lasts, standard error is kept aside (platform/
// kept_stderr.h) and printed once the terminal is given back.
#pragma once

#include <cstdio>
#include <ostream>

#include "platform/screen.h"

namespace platform {

class CursesTerminal {
 public:
  // Enters curses mode with keys from standard input, drawing on out
  // (standard output, or the terminal itself when standard output is
  // redirected); ok() is false when the terminal cannot be used (then
  // nothing was changed). out stays the caller's and must outlive this.
  explicit CursesTerminal(FILE* out = stdout);
  ~CursesTerminal() { end(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  bool ok() const { return active_; }
  // Gives the terminal back as it was; later calls do nothing.
  void end();
  // The same for the sudden endings (SIGBUS, a crash), with
  // async-signal-safe calls only: the terminal modes from before curses
  // mode and the sequences that leave it.
  static void end_now();

 private:
  bool active_ = false;
};

class CursesScreen : public Screen {
 public:
  // With lines given, every line of line output is also written there, as
  // PlainScreen does: standard output redirected to a log still gets them.
  explicit CursesScreen(std::ostream* lines = nullptr) : lines_(lines) {}
  void line(const std::string& text) override;
  void refresh() override;

 private:
  std::ostream* lines_;
};

}  // namespace platform
