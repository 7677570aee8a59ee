// An error box for tests: it records every error it is shown and answers
// each with the same choice (ignore, unless answer_ignore is false).
// BoxGuard installs one for the length of a scope.
#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"

namespace testing_box {

class RecordingBox : public platform::ErrorBox {
 public:
  explicit RecordingBox(bool ignore = true) : answer_ignore(ignore) {}
  bool ignore(const platform::RunError& e) override {
    seen.push_back(e);
    return answer_ignore;
  }

  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& e : seen) out.push_back(e.code);
    return out;
  }
  std::vector<std::string> subjects() const {
    std::vector<std::string> out;
    for (const auto& e : seen) out.push_back(e.subject);
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : seen) out.push_back(e.message());
    return out;
  }

  bool answer_ignore;
  std::vector<platform::RunError> seen;
};

struct BoxGuard {
  explicit BoxGuard(platform::ErrorBox* b) { platform::set_error_box(b); }
  ~BoxGuard() { platform::set_error_box(nullptr); }
};

}  // namespace testing_box
