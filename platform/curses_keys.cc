#include "platform/curses_keys.h"

#include <curses.h>
#include <poll.h>

#include "platform/interrupt.h"

namespace platform {

namespace {
constexpr int kSliceMs = 200;
KeyEvent key(Key k) { return KeyEvent{k, 0}; }

// getch() gives ERR both when the slice passed without a key and when the
// terminal is gone (hung up, or its emulator killed without SIGHUP reaching
// us). Only the second leaves standard input reporting an error or hang-up.
bool terminal_gone() {
  pollfd p{0, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

KeyEvent CursesKeys::next() {
  if (gone_) return key(Key::EndOfInput);
  timeout(kSliceMs);
  for (;;) {
    check_interrupt();
    int c = getch();
    switch (c) {
      case ERR:
        if (!terminal_gone()) continue;
        gone_ = true;
        return key(Key::EndOfInput);
      case KEY_RESIZE:
        clearok(curscr, TRUE);
        screen_.refresh();
        return key(Key::Resize);
      case '\r':
      case '\n':
      case KEY_ENTER: return key(Key::Enter);
      case 27: return key(Key::Esc);
      case KEY_UP: return key(Key::Up);
      case KEY_DOWN: return key(Key::Down);
      case KEY_LEFT: return key(Key::Left);
      case KEY_RIGHT: return key(Key::Right);
      case KEY_HOME: return key(Key::Home);
      case KEY_END: return key(Key::End);
      case '\t': return key(Key::Tab);
      case KEY_BTAB: return key(Key::ShiftTab);
      case KEY_PPAGE: return key(Key::PgUp);
      case KEY_NPAGE: return key(Key::PgDn);
      case 0x17: return key(Key::CtrlW);
      case KEY_BACKSPACE:
      case 0x7F:
      case 0x08: return key(Key::Backspace);
      case KEY_DC: return key(Key::Delete);
      default:
        if (c >= 0x20 && c < 0x100) return KeyEvent{Key::Char, static_cast<char>(c)};
        // function keys and the like mean nothing to the run
    }
  }
}

}  // namespace platform
