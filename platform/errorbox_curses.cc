#include "platform/errorbox_curses.h"

#include <curses.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr short kBoxColours = 1;

// The message cut into lines of at most width characters, at blanks where
// it can be.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
  }
  lines.push_back(rest);
  return lines;
}

}  // namespace

void CursesErrorBoxView::draw(const RunError& e, const ErrorChoice& c) {
  // Laid out anew each time from the terminal's size as it is now, so that
  // a draw after a resize fits the new size.
  const int cols = std::min(COLS, Screen::kCols);
  std::string b0 = std::string(" ") + ErrorChoice::label(c.box(), 0) + " ";
  std::string b1 = std::string(" ") + ErrorChoice::label(c.box(), 1) + " ";
  // Sized for the longer labels of the confirmation, so that both boxes
  // share one window.
  const int buttons = static_cast<int>(
      std::string(ErrorChoice::label(ErrorChoice::Box::Confirm, 0)).size() +
      std::string(ErrorChoice::label(ErrorChoice::Box::Confirm, 1)).size() + 6);
  std::vector<std::string> lines = wrap(e.message(), static_cast<size_t>(std::max(4, cols - 6)));
  int width = buttons;
  for (auto& l : lines) width = std::max(width, static_cast<int>(l.size()));
  width = std::min(width + 4, cols);
  // On a terminal too low for the whole message the buttons stay and the
  // message is cut; one too small for a frame with the buttons gets no box.
  const int height = std::min(static_cast<int>(lines.size()) + 4, LINES);
  const int top = std::max(0, (LINES - height) / 2), left = (cols - width) / 2;
  if (win_ != nullptr) {
    WINDOW* old = static_cast<WINDOW*>(win_);
    int y, x, h, w;
    getbegyx(old, y, x);
    getmaxyx(old, h, w);
    // A window that no longer fits goes, showing what it covered.
    if (y != top || x != left || h != height || w != width) close();
  }
  if (height < 3 || width < 3) return;
  if (win_ == nullptr) {
    win_ = newwin(height, width, top, left);
    if (win_ == nullptr) return;
  }
  WINDOW* w = static_cast<WINDOW*>(win_);
  if (has_colors()) {
    init_pair(kBoxColours, COLOR_WHITE, COLOR_RED);
    wbkgd(w, COLOR_PAIR(kBoxColours));
  }
  werase(w);
  box(w, 0, 0);
  const int text_rows = std::min(static_cast<int>(lines.size()), height - 4);
  for (int i = 0; i < text_rows; ++i)
    mvwaddnstr(w, 1 + i, 2, lines[i].c_str(), std::max(0, width - 4));
  const int row = height - 2;
  const int used = static_cast<int>(b0.size() + 2 + b1.size());
  const int x0 = std::max(1, (width - used) / 2);
  const int x1 = x0 + static_cast<int>(b0.size()) + 2;
  auto button = [&](int x, const std::string& label, bool on) {
    if (x >= width - 1) return;
    if (on) wattron(w, A_REVERSE);
    mvwaddnstr(w, row, x, label.c_str(), width - 1 - x);
    if (on) wattroff(w, A_REVERSE);
  };
  button(x0, b0, c.selected() == 0);
  button(x1, b1, c.selected() == 1);
  wmove(w, row, std::min(width - 2, (c.selected() == 0 ? x0 : x1) + 1));
  // All of it, also what the terminal shows already: after a resize the
  // terminal was cleared under the box.
  touchwin(w);
  wrefresh(w);
}

void CursesErrorBoxView::close() {
  if (win_ == nullptr) return;
  delwin(static_cast<WINDOW*>(win_));
  win_ = nullptr;
  touchwin(stdscr);
  screen_.refresh();
}

}  // namespace platform
