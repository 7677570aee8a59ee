/*
 * Every change to the grid ends in refresh; set_cursor only moves row_ and col_. The grid scrolls
 * only when line is called on the bottom row.
 */
#include "platform/screen.h"

#include <algorithm>

namespace platform {

Screen::Screen() = default;

void Screen::clear() {
  for (int r = 0; r < kRows; ++r) grid_[r].assign(kCols, ' ');
  row_ = 0;
  col_ = 0;
  refresh();
}

void Screen::say(int row, int col, const std::string& text) {
  row_ = std::clamp(row, 0, kRows - 1);
  // col_ may equal kCols, a cursor just past the right edge, where say writes nothing.
  col_ = std::clamp(col, 0, kCols);
  for (char c : text) {
    if (col_ >= kCols) break;  // the text is cut at the right edge
    grid_[row_][col_++] = c;
  }
  refresh();
}

void Screen::line(const std::string& text) {
  // On the bottom row the grid scrolls and row_ stays, so after clear the first line lands on row
  // 1.
  if (row_ + 1 >= kRows) {
    scroll_up();
  } else {
    ++row_;
  }
  // The text is cut at the right edge.
  size_t n = std::min(text.size(), static_cast<size_t>(kCols));
  grid_[row_].replace(0, n, text, 0, n);
  col_ = static_cast<int>(n);
  refresh();
}

void Screen::set_cursor(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  col_ = std::clamp(col, 0, kCols);
}

void Screen::scroll_up() { grid_.scroll(); }

std::string Screen::row_text(int r) const {
  if (r < 0 || r >= kRows) return std::string();
  return grid_[r];
}

std::string Screen::text() const {
  std::string all;
  for (int r = 0; r < kRows; ++r) {
    if (r) all += '\n';
    all += grid_[r];
  }
  return all;
}

}  // namespace platform
