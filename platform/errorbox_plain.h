// PlainErrorBoxView: the error box without a terminal. Each time the box or
// its confirmation opens, it writes the error's message (or the question)
// and the answers that the keys give to a stream, standard error in the
// program. Moving the selection writes nothing.
#pragma once

#include <optional>
#include <ostream>

#include "platform/errorbox.h"

namespace platform {

class PlainErrorBoxView : public ErrorBoxView {
 public:
  explicit PlainErrorBoxView(std::ostream& out) : out_(out) {}
  void draw(const RunError& e, const ErrorChoice& c) override;
  void close() override { shown_.reset(); }

 private:
  std::ostream& out_;
  std::optional<ErrorChoice::Box> shown_;  // the box last written
};

}  // namespace platform
