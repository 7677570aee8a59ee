#include "platform/curses_screen.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/kept_stderr.h"

namespace platform {

namespace {

SCREEN* g_term = nullptr;

// What end_now() puts back; g_saved_ok says the rest is filled in.
volatile std::sig_atomic_t g_saved_ok = 0;
termios g_modes;
int g_fd = 1;       // the terminal drawn on
char g_leave[256];  // the terminal's own sequences that leave curses mode
size_t g_leave_len = 0;

void add_leave(const char* cap) {
  const char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  size_t n = std::strlen(s);
  if (g_leave_len + n > sizeof g_leave) return;
  std::memcpy(g_leave + g_leave_len, s, n);
  g_leave_len += n;
}

}  // namespace

// For the sanitizer build, which checks for leaks at exit: ncurses keeps the
// block it allocated before it found that the terminal type is unknown, and
// the run then goes on without the screen.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }

CursesTerminal::CursesTerminal(FILE* out) {
  termios modes;
  const int fd = fileno(out);
  const bool have_modes = tcgetattr(fd, &modes) == 0;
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
  if (have_modes) {
    g_modes = modes;
    g_fd = fd;
    g_leave_len = 0;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) add_leave(cap);
    g_saved_ok = 1;
    at_sudden_end(&CursesTerminal::end_now);
  }
  keep_stderr();
}

void CursesTerminal::end() {
  if (!active_) return;
  active_ = false;
  g_saved_ok = 0;
  endwin();
  delscreen(g_term);
  g_term = nullptr;
  give_back_stderr();
}

void CursesTerminal::end_now() {
  if (g_saved_ok) {
    g_saved_ok = 0;
    ssize_t ignored = ::write(g_fd, g_leave, g_leave_len);
    (void)ignored;
    tcsetattr(g_fd, TCSADRAIN, &g_modes);
  }
  give_back_stderr();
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
