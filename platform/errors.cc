// Run-time errors and the error box.
#include "platform/errors.h"

namespace platform {

namespace {
ErrorBox* g_box = nullptr;  // owned by whoever installed it
long g_raised = 0;
}  // namespace

std::string RunError::message() const {
  std::string m = "Error " + std::to_string(code) + ": " + text;
  if (!subject.empty()) m += " (" + subject + ")";
  return m;
}

void set_error_box(ErrorBox* box) { g_box = box; }

ErrorBox* error_box() { return g_box; }

long errors_raised() { return g_raised; }

void raise(const RunError& e) {
  ++g_raised;
  if (g_box != nullptr && g_box->ignore(e)) return;
  throw AbortRun{e};
}

void raise(int code, const std::string& text, const std::string& subject) {
  raise(RunError{code, text, subject});
}

}  // namespace platform
