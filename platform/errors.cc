// Run-time errors and the error box.
#include "platform/errors.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {
ErrorBox* g_box = nullptr;      // owned by whoever installed it
// Head of a stack of notes linked through each note's outer_; the constructors push onto it and
// the destructor pops.
ErrorNote* g_notes = nullptr;  // the innermost live note
bool g_write_failed = false;
long g_raised = 0;
}  // namespace

ErrorNote::ErrorNote(std::string text) : text_(std::move(text)), outer_(g_notes) { g_notes = this; }

ErrorNote::ErrorNote(Make make, const void* arg) : make_(make), arg_(arg), outer_(g_notes) {
  g_notes = this;
}

// Restores the note that was innermost when this one was made, which keeps the chain right as long
// as notes end in the reverse of the order they were made, as objects on the stack do.
ErrorNote::~ErrorNote() { g_notes = outer_; }

// A note made from a function builds its text here, each time an error is raised while it lives.
std::string ErrorNote::text() const { return make_ ? make_(arg_) : text_; }

std::string RunError::message() const {
  std::string m = "Error " + std::to_string(code) + ": " + text;
  if (!subject.empty()) m += " (" + subject + ")";
  if (!detail.empty()) m += ": " + detail;
  return m;
}

RunError read_error(const std::string& file, int err) {
  return RunError{kFileOpenError, "file read error", file, std::strerror(err)};
}

void set_error_box(ErrorBox* box) { g_box = box; }

ErrorBox* error_box() { return g_box; }

long errors_raised() { return g_raised; }

void raise(const RunError& error) {
  // Counted first, so errors that abort are counted as well as ignored ones.
  ++g_raised;
  RunError e = error;
  // Innermost note first; a note with empty text adds nothing, and a detail the caller set already
  // stays in front.
  for (const ErrorNote* n = g_notes; n != nullptr; n = n->outer()) {
    std::string t = n->text();
    if (t.empty()) continue;
    e.detail += (e.detail.empty() ? "" : ", ") + t;
  }
  // An ignored write error still makes the run end with exit code 3.
  if (e.code == kWriteError) note_write_failure();
  // Returns to the caller only on a confirmed Ignore; with no box installed the error always
  // aborts.
  if (g_box != nullptr && g_box->ignore(e)) return;
  throw AbortRun{e};
}

void raise(int code, const std::string& text, const std::string& subject) {
  raise(RunError{code, text, subject});
}

void report_write_failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "quorvex: cannot write %s: %s\n", file.c_str(), reason.c_str());
  note_write_failure();
}

void note_write_failure() { g_write_failed = true; }

bool write_failed() { return g_write_failed; }

}  // namespace platform
