// GetList: the pending input fields of a screen dialogue and their edit.
//
// A field is bound to a numeric variable through get/set callables and shows
// the value as its Number text (str) in the Screen grid, so the width of the
// field is the width of that text. The edit writes a number back only when
// the field is left other than by Esc and its text was changed, with the
// decimals the field had when it was entered.
//
// Keys: the first character typed in a field clears it; digits and "-"
// enter the number; "." or "," jumps to the decimals of a field that has
// some; Enter (or typing the field full) goes to the next field and ends the
// edit in the last one; Up/Shift-Tab and Down/Tab move between fields and
// stay at the ends; PgUp, PgDn, Ctrl-W and the end of the input end the
// edit; Esc puts back the value the current field had when it was entered
// and ends the edit. Backspace, Delete, Left, Right, Home and End edit the
// text in place. A change of the terminal's size shows the field again,
// with its text and cursor as they were.
//
// The list owns its fields; the screen and the keys stay the caller's.
#pragma once

#include <functional>
#include <vector>

#include "platform/keys.h"
#include "platform/number.h"
#include "platform/screen.h"

namespace platform {

struct GetField {
  int row = 0;
  int col = 0;
  std::function<Number()> get;
  std::function<void(const Number&)> set;
};

class GetList {
 public:
  explicit GetList(Screen& screen) : screen_(screen) {}

  // Appends the field and shows its value at once.
  void add(GetField field);
  // Edits the fields, starting in the first, until the user ends the edit.
  void read(KeySource& keys);
  void clear() { fields_.clear(); }
  size_t size() const { return fields_.size(); }

 private:
  enum class Leave { Enter, Forward, Back, End, Cancel };

  Leave edit(GetField& f, KeySource& keys);

  Screen& screen_;
  std::vector<GetField> fields_;
};

}  // namespace platform
