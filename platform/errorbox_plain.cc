/*
 * Writes to the stream only when the box differs from the one last written, so moving the
 * selection and resizing write nothing; close forgets it.
 */
#include "platform/errorbox_plain.h"

namespace platform {

void PlainErrorBoxView::draw(const RunError& e, const ErrorChoice& c) {
  if (shown_ == c.box()) return;
  shown_ = c.box();
  if (c.box() == ErrorChoice::Box::Error) {
    out_ << e.message() << "\n"
         << "a = Abort, i = Ignore (Enter: Abort)" << std::endl;
  } else {
    out_ << "Ignore the error? y = Yes,ignore error, n = No,error message (Enter: No)"
         << std::endl;
  }
}

}  // namespace platform
