#include "platform/getedit.h"

#include <algorithm>

#include "platform/interrupt.h"
#include "platform/text.h"

namespace platform {

namespace {

// The text of one field while it is edited: a fixed-width buffer typed over
// from the left, with the decimal point (if any) at a fixed place that the
// cursor steps over.
class FieldText {
 public:
  FieldText(std::string shown, int dec) : buf_(std::move(shown)) {
    const int w = width();
    dec_ = dec;
    point_ = dec > 0 && w - dec - 1 >= 1 ? w - dec - 1 : -1;
    if (point_ < 0) dec_ = 0;
  }

  const std::string& text() const { return buf_; }
  int cursor() const { return pos_; }
  bool changed() const { return changed_; }
  bool has_decimals() const { return point_ >= 0; }

  // Returns true when the field is now full.
  bool type(char c) {
    start_typing();
    if (pos_ == point_) ++pos_;
    if (pos_ >= width()) return true;
    put(pos_++, c);
    if (pos_ == point_) ++pos_;
    return pos_ >= width();
  }

  // Right-aligns the whole part before the point and goes to the decimals.
  void point() {
    if (point_ < 0) return;
    start_typing();
    std::string whole = alltrim(buf_.substr(0, point_));
    whole = std::string(point_ - whole.size(), ' ') + whole;
    for (int i = 0; i < point_; ++i) put(i, whole[i]);
    pos_ = point_ + 1;
  }

  void backspace() {
    int p = pos_ - 1;
    if (p == point_) --p;
    if (p < 0) return;
    fresh_ = false;
    pos_ = p;
    remove_at(p);
  }

  void del() {
    if (pos_ >= width() || pos_ == point_) return;
    fresh_ = false;
    remove_at(pos_);
  }

  void left() {
    int p = pos_ - 1;
    if (p == point_) --p;
    if (p >= 0) move_to(p);
  }

  void right() {
    int p = pos_ + 1;
    if (p == point_) ++p;
    if (p < width()) move_to(p);
  }

  void home() {
    if (pos_ != 0) move_to(0);
  }

  void end() {
    int last = -1;
    for (int i = 0; i < width(); ++i)
      if (i != point_ && buf_[i] != ' ') last = i;
    int p = std::min(last + 1, width() - 1);
    if (p == point_) ++p;
    if (p != pos_) move_to(p);
  }

  // The number in the field: its digits without the blanks between them.
  Number value() const {
    std::string s;
    for (char c : buf_)
      if (c != ' ') s += c;
    return Number(val(s).v, dec_);
  }

 private:
  int width() const { return static_cast<int>(buf_.size()); }

  // The first character typed into an untouched field clears it.
  void start_typing() {
    if (!fresh_) return;
    fresh_ = false;
    for (int i = 0; i < width(); ++i) put(i, i == point_ ? '.' : ' ');
    pos_ = 0;
  }

  void move_to(int p) {
    fresh_ = false;
    pos_ = p;
  }

  void put(int i, char c) {
    if (buf_[i] == c) return;
    buf_[i] = c;
    changed_ = true;
  }

  // Removes the character at i; the rest of its part (whole or decimals)
  // moves one to the left.
  void remove_at(int i) {
    int end = point_ >= 0 && i < point_ ? point_ : width();
    for (int k = i; k + 1 < end; ++k) put(k, buf_[k + 1]);
    put(end - 1, ' ');
  }

  std::string buf_;
  int dec_ = 0;
  int point_ = -1;
  int pos_ = 0;
  bool fresh_ = true;
  bool changed_ = false;
};

}  // namespace

void GetList::add(GetField field) {
  screen_.say(field.row, field.col, str(field.get()));
  fields_.push_back(std::move(field));
}

void GetList::read(KeySource& keys) {
  size_t i = 0;
  while (i < fields_.size()) {
    const bool last = i + 1 == fields_.size();
    switch (edit(fields_[i], keys)) {
      case Leave::Enter:
        if (last) return;
        ++i;
        break;
      case Leave::Forward:
        if (!last) ++i;
        break;
      case Leave::Back:
        if (i > 0) --i;
        break;
      case Leave::End:
      case Leave::Cancel:
        return;
    }
  }
}

GetList::Leave GetList::edit(GetField& f, KeySource& keys) {
  const Number entry = f.get();
  FieldText t(str(entry), entry.dec);
  auto show = [&] {
    screen_.say(f.row, f.col, t.text());
    screen_.set_cursor(f.row, f.col + t.cursor());
    screen_.refresh();
  };
  show();
  Leave how = Leave::End;
  for (;;) {
    check_interrupt();
    KeyEvent k = keys.next();
    bool leave = true;
    switch (k.key) {
      case Key::Char:
        leave = false;
        if ((k.ch >= '0' && k.ch <= '9') || k.ch == '-') {
          if (t.type(k.ch)) {
            how = Leave::Enter;
            leave = true;
          }
        } else if ((k.ch == '.' || k.ch == ',') && t.has_decimals()) {
          t.point();
        }
        break;
      case Key::Enter: how = Leave::Enter; break;
      case Key::Down:
      case Key::Tab: how = Leave::Forward; break;
      case Key::Up:
      case Key::ShiftTab: how = Leave::Back; break;
      case Key::PgUp:
      case Key::PgDn:
      case Key::CtrlW:
      case Key::EndOfInput: how = Leave::End; break;
      case Key::Esc: how = Leave::Cancel; break;
      case Key::Backspace: t.backspace(); leave = false; break;
      case Key::Delete: t.del(); leave = false; break;
      case Key::Left: t.left(); leave = false; break;
      case Key::Right: t.right(); leave = false; break;
      case Key::Home: t.home(); leave = false; break;
      case Key::End: t.end(); leave = false; break;
      case Key::Resize: leave = false; break;  // the field is shown again below
    }
    if (leave) break;
    show();
  }
  if (how != Leave::Cancel && t.changed()) f.set(t.value());
  screen_.say(f.row, f.col, str(how == Leave::Cancel ? entry : f.get()));
  return how;
}

}  // namespace platform
