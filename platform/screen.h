// The text screen. The run writes into a character grid (25 rows of 80
// columns); a terminal front end draws the grid, and tests read it as text.
// Line output moves to the start of the next row (scrolling up at the bottom)
// and writes its text there, so lines appear from the top.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();
  virtual ~Screen() = default;

  virtual void clear();
  virtual void say(int row, int col, const std::string& text);  // cursor right after it
  virtual void line(const std::string& text);                   // line output echo
  virtual void set_cursor(int row, int col);
  // Front ends redraw here; the grid itself is always current.
  virtual void refresh() {}

  int row() const { return row_; }
  int col() const { return col_; }
  std::string row_text(int r) const;  // the row's 80 characters
  std::string text() const;           // all rows joined by '\n'

 protected:
  // The rows, top first. Scrolling turns the ring: the top row, blanked,
  // becomes the bottom one, and no row is moved or made anew.
  class Grid {
   public:
    Grid() : rows_(kRows, std::string(kCols, ' ')) {}
    std::string& operator[](int r) { return rows_[(top_ + r) % kRows]; }
    const std::string& operator[](int r) const { return rows_[(top_ + r) % kRows]; }
    void scroll() {
      rows_[top_].assign(kCols, ' ');
      top_ = (top_ + 1) % kRows;
    }

   private:
    std::vector<std::string> rows_;
    int top_ = 0;
  };
  Grid grid_;
  int row_ = 0;
  int col_ = 0;

  void scroll_up();
};

}  // namespace platform
