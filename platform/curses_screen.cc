#include "platform/curses_screen.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
SCREEN* g_term = nullptr;
}  // namespace

CursesTerminal::CursesTerminal(FILE* out) {
  g_term = newterm(nullptr, out, stdin);
  if (g_term == nullptr) return;
  active_ = true;
  cbreak();  // not raw: Ctrl-C still interrupts
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(1);
  if (has_colors()) start_color();
}

void CursesTerminal::end() {
  if (!active_) return;
  active_ = false;
  endwin();
  delscreen(g_term);
  g_term = nullptr;
}

void CursesScreen::line(const std::string& text) {
  Screen::line(text);
  if (lines_ != nullptr) *lines_ << text << '\n';
}

void CursesScreen::refresh() {
  const int rows = std::min(LINES, kRows);
  const int cols = std::min(COLS, kCols);
  for (int r = 0; r < rows; ++r) {
    move(r, 0);
    for (int c = 0; c < cols; ++c) {
      unsigned char ch = static_cast<unsigned char>(grid_[r][c]);
      addch(ch >= 0x20 && ch < 0x7F ? ch : '?');
    }
  }
  move(std::min(row_, rows - 1), std::min(col_, cols - 1));
  ::refresh();
}

}  // namespace platform
