// CursesErrorBoxView: the error box drawn in a window over the terminal
// screen: the error's message, then the two buttons with the selected one
// highlighted. Closing it redraws the screen it covered.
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
