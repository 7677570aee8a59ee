/*
 * Scripted keys come out in order, then EndOfInput on each later call.
 */
#include "platform/keys.h"

namespace platform {

KeyEvent ScriptedKeys::next() {
  if (keys_.empty()) return KeyEvent{Key::EndOfInput, 0};
  KeyEvent k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace platform
