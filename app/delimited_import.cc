// Append from comma-delimited text.
//
// Choices of this implementation:
//   - The piece limit counts the bytes of a line without its LF: a line of
//     exactly the limit gives one record, a longer one is split and each
//     further piece is read as a line of its own.
//   - A numeric field that the line holds, even as empty text, is written
//     (as 0); only a field the line holds nothing for stays blank. Both read
//     as 0.
//   - NUL bytes are ordinary bytes.
#include "app/delimited_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/value.h"

namespace app {

using platform::Number;
using platform::Value;

namespace {

constexpr size_t kExactDigits = 15;
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kCharSlack = 50;
constexpr int kNumericSlack = 5;
constexpr long kReadBlock = 4096;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes up to the next comma (or the end) from pos, at most width of
// them; pos moves to just past that comma, or to the end.
std::string_view up_to_comma(std::string_view line, size_t& pos, int width) {
  size_t comma = line.find(',', pos);
  size_t end = comma == std::string_view::npos ? line.size() : comma;
  std::string_view text = line.substr(pos, std::min<size_t>(end - pos, width));
  pos = comma == std::string_view::npos ? line.size() : comma + 1;
  return text;
}

// Lines of a file read through a low-level handle in blocks: only LF ends a
// line, and a line longer than the limit comes out in pieces. A read error
// is error 101 naming the file; ignored, it ends the file.
class LineReader {
 public:
  LineReader(int handle, const std::string& file, long limit)
      : handle_(handle), file_(file), limit_(static_cast<size_t>(limit)) {}

  // False at the end of the file, which gives no line.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == buf_.size() && !fill()) return !line.empty();
      if (line.size() == limit_) {
        // The rest is the next piece; an LF right here ends this one.
        if (buf_[at_] == '\n') ++at_;
        return true;
      }
      // Up to the LF or the limit, whichever comes first in what is read.
      const char* from = buf_.data() + at_;
      size_t n = std::min(buf_.size() - at_, limit_ - line.size());
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', n));
      if (lf != nullptr) {
        line.append(from, static_cast<size_t>(lf - from));
        at_ += static_cast<size_t>(lf - from) + 1;
        return true;
      }
      line.append(from, n);
      at_ += n;
    }
  }

 private:
  bool fill() {
    platform::check_interrupt();
    buf_.assign(kReadBlock, ' ');
    long got = platform::f_read(handle_, buf_, kReadBlock);
    platform::check_read(handle_, file_);
    buf_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    at_ = 0;
    return !buf_.empty();
  }

  int handle_;
  const std::string& file_;
  size_t limit_;
  std::string buf_;
  size_t at_ = 0;
};

struct Handle {
  int h;
  ~Handle() { platform::f_close(h); }
};

}  // namespace

int import_width(const ImportField& f) {
  return f.width + (f.numeric ? kNumericSlack : kCharSlack);
}

long import_piece_limit(const std::vector<ImportField>& layout) {
  long record = 1;
  for (const ImportField& f : layout) record += import_width(f);
  return record + 2 * static_cast<long>(layout.size()) + 1024 - 1;
}

void parse_delimited_views(std::string_view line, const std::vector<ImportField>& layout,
                           std::vector<std::optional<std::string_view>>* out) {
  out->assign(layout.size(), std::nullopt);
  size_t pos = 0;
  for (size_t i = 0; i < layout.size() && pos < line.size(); ++i) {
    const ImportField& f = layout[i];
    int width = import_width(f);
    if (f.numeric) {
      (*out)[i] = up_to_comma(line, pos, width);  // quotes and blanks stay
    } else if (line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      size_t end = close == std::string_view::npos ? line.size() : close;
      (*out)[i] = line.substr(pos + 1, std::min<size_t>(end - pos - 1, width));
      // Whatever stands between the closing quote and the next comma is dropped.
      size_t comma = close == std::string_view::npos ? std::string_view::npos : line.find(',', close + 1);
      pos = comma == std::string_view::npos ? line.size() : comma + 1;
    } else {
      while (pos < line.size() && is_blank(line[pos])) ++pos;
      (*out)[i] = up_to_comma(line, pos, width);
    }
  }
}

std::vector<std::optional<std::string>> parse_delimited_line(std::string_view line,
                                                             const std::vector<ImportField>& layout) {
  std::vector<std::optional<std::string_view>> views;
  parse_delimited_views(line, layout, &views);
  std::vector<std::optional<std::string>> out(views.size());
  for (size_t i = 0; i < views.size(); ++i) {
    if (views[i]) out[i] = std::string(*views[i]);
  }
  return out;
}

Number delimited_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i;
  size_t digits = 0, frac = 0;
  uint64_t whole = 0;  // the digits without the point, while they are few
  auto take = [&whole](size_t count, char c) {
    if (count < kExactDigits) whole = whole * 10 + static_cast<uint64_t>(c - '0');
  };
  while (i < s.size() && is_digit(s[i])) take(digits++, s[i++]);
  if (i < s.size() && s[i] == '.') {
    size_t k = i + 1;
    while (k < s.size() && is_digit(s[k])) take(digits + frac++, s[k++]);
    if (digits + frac > 0) i = k;
  }
  if (digits + frac == 0) return Number(0.0);
  bool exponent = false, exponent_down = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) exponent_down = s[k++] == '-';
    size_t first = k;
    while (k < s.size() && is_digit(s[k])) ++k;
    if (k > first) i = k, exponent = true;  // an exponent without digits is not part of the number
  }
  double v = 0.0;
  if (!exponent && digits + frac <= kExactDigits) {
    // The digits are an exact whole number and 10^frac an exact power:
    // their quotient is the correctly rounded value, as from_chars gives.
    v = static_cast<double>(whole) / kPowersOfTen[frac];
  } else {
    auto r = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = exponent_down ? 0.0 : HUGE_VAL;
  }
  if (negative && v != 0.0) v = -v;
  return Number(v, static_cast<int>(std::min<size_t>(frac, 500)));
}

namespace {

struct Line {
  const std::string* file;
  long recno;
};

// Made only when a field of the line fails: the lines pay nothing for it.
std::string line_note(const void* arg) {
  const Line* l = static_cast<const Line*>(arg);
  return "from " + *l->file + " line " + std::to_string(l->recno);
}

}  // namespace

void append_delimited(Run& run, const std::string& file) {
  platform::Engine& db = run.db;
  if (!db.used()) {
    platform::raise(platform::kNoTable, "No database opened", "append from " + file);
    return;
  }
  // The receiving table's fields give the text layout; they are written by
  // position, with the same results and errors as by name.
  std::vector<ImportField> layout;
  std::vector<int> pos;
  for (int i = 1; i <= db.fcount(); ++i) {
    std::string name = db.field_name(i);
    Value blank = db.get(name);
    ImportField f;
    f.numeric = blank.is_number();
    f.width = f.numeric ? blank.number().width : (blank.is_text() ? static_cast<int>(blank.text().size()) : 1);
    layout.push_back(f);
    pos.push_back(db.field_pos(name));
  }

  Handle in{platform::f_open(file)};
  if (in.h < 0) {
    platform::raise(platform::kFileOpenError, "file open error", file);
    return;
  }
  LineReader reader(in.h, file, import_piece_limit(layout));
  // The records are written in a few large pieces rather than a few writes
  // per field; all of them are in the file before this returns.
  db.hold_appends();
  std::string line;
  std::vector<std::optional<std::string_view>> texts;
  while (reader.next(line)) {
    size_t end = line.find_last_not_of("\r\n\x1a");
    line.resize(end == std::string::npos ? 0 : end + 1);
    parse_delimited_views(line, layout, &texts);
    db.append_blank();
    Line where{&file, db.recno()};
    platform::ErrorNote note(line_note, &where);
    for (size_t i = 0; i < layout.size(); ++i) {
      if (!texts[i]) continue;
      if (layout[i].numeric) {
        db.put_at(pos[i], Value(delimited_number(*texts[i])));
      } else {
        db.put_text_at(pos[i], *texts[i]);
      }
    }
  }
  db.write_held_appends();
}

}  // namespace app
