// Field: one field of the current work area, read in a loop. Its position is
// looked up once; a name that is no field of the table is read by name each
// time (a memory variable, or the error of the name). It reads the current
// work area, which must hold the table it was made on.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/engine.h"
#include "platform/number.h"
#include "platform/text.h"

namespace app {

class Field {
 public:
  Field(platform::Engine& db, std::string name) : db_(db), name_(std::move(name)), pos_(db.field_pos(name_)) {
    text_ = pos_ >= 0 && db.get_at(pos_).is_text();
  }
  platform::Number num() { return pos_ >= 0 ? db_.num_at(pos_) : db_.num(name_); }
  platform::Value get() { return pos_ >= 0 ? db_.get_at(pos_) : db_.get(name_); }
  // The text as stored; a number reads as "".
  std::string_view text(std::string& scratch) {
    if (text_) return db_.stored(pos_);
    scratch = db_.text(name_);
    return scratch;
  }
  // The text without trailing blanks; a number reads as "".
  std::string_view trimmed_text(std::string& scratch) {
    if (text_) return platform::trim_view(db_.stored(pos_));
    scratch = platform::trim(db_.text(name_));
    return scratch;
  }

 private:
  platform::Engine& db_;
  std::string name_;
  int pos_;
  bool text_ = false;
};

}  // namespace app
