// Run-time errors and the error box.
#include "platform/errors.h"

#include "platform/atomic_file.h"

namespace platform {

namespace {
ErrorBox* g_box = nullptr;  // owned by whoever installed it
}  // namespace

std::string RunError::message() const {
  std::string m = "Error " + std::to_string(code) + ": " + text;
  if (!subject.empty()) m += " (" + subject + ")";
  return m;
}

void set_error_box(ErrorBox* box) { g_box = box; }

ErrorBox* error_box() { return g_box; }

void raise(const RunError& e) {
  // An ignored write error still makes the run end with exit code 3.
  if (e.code == kWriteError) note_write_failure();
  if (g_box != nullptr && g_box->ignore(e)) return;
  throw AbortRun{e};
}

void raise(int code, const std::string& text, const std::string& subject) {
  raise(RunError{code, text, subject});
}

}  // namespace platform
