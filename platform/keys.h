// Keys of the dialogue and the error box, from a terminal, from standard
// input (bytes and escape sequences) or from a script in tests. Resize is
// not typed: the terminal gives it when it changed size, after the screen
// was drawn again, so that whatever stands over the screen (the error box)
// draws itself again. It is never an answer.
#pragma once

#include <deque>

namespace platform {

enum class Key {
  Char,  // a printable byte, in KeyEvent::ch
  Enter,
  Esc,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Tab,
  ShiftTab,
  PgUp,
  PgDn,
  CtrlW,
  Backspace,
  Delete,
  Resize,      // the terminal changed size and its screen was drawn again
  EndOfInput,  // no more keys will come
};

struct KeyEvent {
  Key key = Key::EndOfInput;
  char ch = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual KeyEvent next() = 0;
};

// Keys given in advance; then EndOfInput for ever.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::deque<KeyEvent> keys) : keys_(std::move(keys)) {}
  void push(KeyEvent k) { keys_.push_back(k); }
  KeyEvent next() override;

 private:
  std::deque<KeyEvent> keys_;
};

}  // namespace platform
