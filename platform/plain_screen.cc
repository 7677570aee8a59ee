/*
 * Screen::line updates the grid first, and the stream gets the whole uncut text.
 */
#include "platform/plain_screen.h"

namespace platform {

void PlainScreen::line(const std::string& text) {
  Screen::line(text);
  out_ << text << '\n';
}

}  // namespace platform
