#include "platform/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/interrupt.h"

namespace platform {

namespace {

constexpr int kPollMs = 200;    // how often a blocked read looks for signals
constexpr int kEscapeMs = 50;   // a terminal sends a sequence in one go

KeyEvent key(Key k) { return KeyEvent{k, 0}; }

}  // namespace

int StdinKeys::byte(int wait_ms) {
  if (!pending_.empty()) {
    unsigned char c = static_cast<unsigned char>(pending_[0]);
    pending_.erase(0, 1);
    return c;
  }
  if (eof_) return -1;
  int waited = 0;
  for (;;) {
    check_interrupt();
    int slice = wait_ms < 0 ? kPollMs : std::min(kPollMs, wait_ms - waited);
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, slice);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      unsigned char c;
      ssize_t n = read(fd_, &c, 1);
      if (n == 1) return c;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;  // end of input or a read error
    }
    if (wait_ms >= 0) {
      waited += slice;
      if (waited >= wait_ms) return -2;
    }
  }
  check_interrupt();  // a signal sent before the input closed comes first
  eof_ = true;
  return -1;
}

KeyEvent StdinKeys::next() {
  for (;;) {
    int c = byte();
    const bool after_cr = after_cr_;
    after_cr_ = c == '\r';
    switch (c) {
      case -1: return key(Key::EndOfInput);
      case '\n':
        if (after_cr) continue;  // CR LF is one Enter
        return key(Key::Enter);
      case '\r': return key(Key::Enter);
      case '\t': return key(Key::Tab);
      case 0x7F:
      case 0x08: return key(Key::Backspace);
      case 0x17: return key(Key::CtrlW);
      case 0x1B: {
        if (auto k = escape()) return *k;
        continue;  // a sequence this reader does not know: skipped
      }
      default:
        if (c >= 0x20) return KeyEvent{Key::Char, static_cast<char>(c)};
        // other control bytes mean nothing to the run
    }
  }
}

// After ESC: "[" or "O" starts a sequence; anything else, or nothing within
// a moment, leaves the ESC alone and keeps the byte for the next key.
// Nothing for a sequence that is read but not known.
std::optional<KeyEvent> StdinKeys::escape() {
  int c = byte(kEscapeMs);
  if (c != '[' && c != 'O') {
    if (c >= 0) pending_.insert(pending_.begin(), static_cast<char>(c));
    return key(Key::Esc);
  }
  std::string params;
  int f;
  for (;;) {
    f = byte(kEscapeMs);
    if (f < 0) return std::nullopt;
    if (f >= 0x40 && f <= 0x7E) break;  // the final byte
    params += static_cast<char>(f);
    if (params.size() > 16) return std::nullopt;
  }
  switch (f) {
    case 'A': return key(Key::Up);
    case 'B': return key(Key::Down);
    case 'C': return key(Key::Right);
    case 'D': return key(Key::Left);
    case 'H': return key(Key::Home);
    case 'F': return key(Key::End);
    case 'Z': return key(Key::ShiftTab);
    case '~':
      if (params == "1" || params == "7") return key(Key::Home);
      if (params == "4" || params == "8") return key(Key::End);
      if (params == "3") return key(Key::Delete);
      if (params == "5") return key(Key::PgUp);
      if (params == "6") return key(Key::PgDn);
      break;
  }
  return std::nullopt;
}

}  // namespace platform
