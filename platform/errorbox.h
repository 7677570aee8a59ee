// The error box as a dialogue of keys, apart from how it is drawn.
//
// ErrorChoice is the selection state machine: the first box offers "Abort"
// (preselected) and "Ignore"; choosing Ignore asks again with "Yes,ignore
// error" and "No,error message" (preselected), and No shows the first box
// again. KeyedErrorBox runs it over a KeySource and lets an ErrorBoxView draw
// each state; it owns neither.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/keys.h"

namespace platform {

class ErrorChoice {
 public:
  enum class Box { Error, Confirm };
  enum class Outcome { Pending, Abort, Ignore };

  Box box() const { return box_; }
  int selected() const { return selected_; }  // 0 or 1, left to right
  // The labels of the current box, left to right.
  static const char* label(Box box, int button);

  // Takes one key; the result says whether the dialogue has ended.
  Outcome feed(const KeyEvent& k);

 private:
  Outcome choose(int button);
  void open(Box box);

  Box box_ = Box::Error;
  int selected_ = 0;
};

class ErrorBoxView {
 public:
  virtual ~ErrorBoxView() = default;
  // Draws the current state; called first when the box opens and again
  // after every key. After Key::Resize the terminal has been drawn again
  // under the box at its new size, and the whole box must be drawn anew.
  virtual void draw(const RunError& e, const ErrorChoice& c) = 0;
  // The dialogue has ended; whatever the box covered is shown again.
  virtual void close() {}
};

class KeyedErrorBox : public ErrorBox {
 public:
  KeyedErrorBox(KeySource& keys, ErrorBoxView& view) : keys_(keys), view_(view) {}
  bool ignore(const RunError& e) override;

 private:
  KeySource& keys_;
  ErrorBoxView& view_;
};

}  // namespace platform
