// CursesErrorBoxView: the error box drawn in a window over the terminal
// screen: the error's message, then the two buttons with the selected one
// highlighted. Each draw lays the box out for the terminal's size at that
// moment, so the draw after a resize puts all of it back, centred anew.
// Closing it redraws the screen it covered.
#pragma once

#include "platform/errorbox.h"
#include "platform/screen.h"

namespace platform {

class CursesErrorBoxView : public ErrorBoxView {
 public:
  explicit CursesErrorBoxView(Screen& screen) : screen_(screen) {}
  ~CursesErrorBoxView() override { close(); }
  void draw(const RunError& e, const ErrorChoice& c) override;
  void close() override;

 private:
  Screen& screen_;
  void* win_ = nullptr;  // the curses WINDOW, kept out of this header
};

}  // namespace platform
