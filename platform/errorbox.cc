#include "platform/errorbox.h"

#include "platform/interrupt.h"

namespace platform {

namespace {
constexpr int kAbort = 0, kIgnore = 1;  // the first box
constexpr int kYes = 0, kNo = 1;        // the confirmation
}  // namespace

const char* ErrorChoice::label(Box box, int button) {
  static const char* const error[] = {"Abort", "Ignore"};
  static const char* const confirm[] = {"Yes,ignore error", "No,error message"};
  return (box == Box::Error ? error : confirm)[button == 0 ? 0 : 1];
}

void ErrorChoice::open(Box box) {
  box_ = box;
  selected_ = box == Box::Error ? kAbort : kNo;
}

ErrorChoice::Outcome ErrorChoice::choose(int button) {
  if (box_ == Box::Error) {
    if (button == kAbort) return Outcome::Abort;
    open(Box::Confirm);
    return Outcome::Pending;
  }
  if (button == kYes) return Outcome::Ignore;
  open(Box::Error);
  return Outcome::Pending;
}

ErrorChoice::Outcome ErrorChoice::feed(const KeyEvent& k) {
  const bool first = box_ == Box::Error;
  switch (k.key) {
    case Key::EndOfInput:
      return Outcome::Abort;  // nobody left to answer
    case Key::Resize:
      return Outcome::Pending;  // not an answer: the box is drawn again as it was
    case Key::Enter:
      return choose(selected_);
    case Key::Esc:
      // Esc backs out: of the confirmation to the box, of the box to the end.
      return first ? Outcome::Abort : choose(kNo);
    case Key::Left:
    case Key::Up:
      selected_ = 0;
      return Outcome::Pending;
    case Key::Right:
    case Key::Down:
      selected_ = 1;
      return Outcome::Pending;
    case Key::Tab:
    case Key::ShiftTab:
      selected_ = 1 - selected_;  // two buttons: both ways are the other one
      return Outcome::Pending;
    case Key::Char: {
      char c = k.ch >= 'A' && k.ch <= 'Z' ? static_cast<char>(k.ch - 'A' + 'a') : k.ch;
      if (first && c == 'a') return choose(kAbort);
      if (first && c == 'i') return choose(kIgnore);
      if (!first && c == 'y') return choose(kYes);
      if (!first && c == 'n') return choose(kNo);
      return Outcome::Pending;
    }
    default:
      return Outcome::Pending;
  }
}

bool KeyedErrorBox::ignore(const RunError& e) {
  ErrorChoice c;
  ErrorChoice::Outcome r = ErrorChoice::Outcome::Pending;
  try {
    while (r == ErrorChoice::Outcome::Pending) {
      view_.draw(e, c);
      check_interrupt();
      r = c.feed(keys_.next());
    }
  } catch (...) {
    view_.close();
    throw;
  }
  view_.close();
  return r == ErrorChoice::Outcome::Ignore;
}

}  // namespace platform
