// The grid as line output leaves it: lines from the top, then scrolling up
// by one row per line, whatever was said on a row before.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string row(const std::string& text) { return text + std::string(Screen::kCols - text.size(), ' '); }

TEST(Screen, LinesScrollTheGridUp) {
  Screen s;
  s.say(3, 10, "kept until it scrolls away");
  for (int i = 1; i <= 60; ++i) s.line("line " + std::to_string(i));
  // The last line on the bottom row, the ones before it above, in order.
  for (int r = 0; r < Screen::kRows; ++r) EXPECT_EQ(s.row_text(r), row("line " + std::to_string(36 + r))) << r;
  EXPECT_EQ(s.row(), Screen::kRows - 1);
  EXPECT_EQ(s.col(), 7);
  // A line wider than the screen is cut; a shorter one leaves what the row
  // held after it (the row scrolled in blank here).
  s.line(std::string(100, 'x'));
  EXPECT_EQ(s.row_text(Screen::kRows - 1), std::string(Screen::kCols, 'x'));
  EXPECT_EQ(s.row_text(Screen::kRows - 2), row("line 60"));
  s.say(Screen::kRows - 1, 0, "ab");
  EXPECT_EQ(s.row_text(Screen::kRows - 1), "ab" + std::string(Screen::kCols - 2, 'x'));
  s.clear();
  for (int r = 0; r < Screen::kRows; ++r) EXPECT_EQ(s.row_text(r), std::string(Screen::kCols, ' '));
  s.line("first");
  EXPECT_EQ(s.row_text(1), row("first"));  // lines appear from row 1
}

}  // namespace
}  // namespace platform
