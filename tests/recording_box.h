// An error box for tests: it records every error it is shown and answers
// each with the same choice. BoxGuard installs one for the length of a test.
#pragma once

#include <vector>

#include "platform/errors.h"

namespace testing_box {

class RecordingBox : public platform::ErrorBox {
 public:
  explicit RecordingBox(bool answer) : answer_(answer) {}
  bool ignore(const platform::RunError& e) override {
    seen.push_back(e);
    return answer_;
  }
  std::vector<platform::RunError> seen;

 private:
  bool answer_;
};

struct BoxGuard {
  explicit BoxGuard(platform::ErrorBox* b) { platform::set_error_box(b); }
  ~BoxGuard() { platform::set_error_box(nullptr); }
};

}  // namespace testing_box
