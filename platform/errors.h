// Run-time errors and the error box. A failure that the run does not test for
// is raised here; the installed ErrorBox asks the user. "Ignore" (confirmed)
// returns to the caller, which then does its documented fallback; "Abort"
// unwinds the run with AbortRun, which the program turns into exit code 2
// after every table has been closed. Write failures that the run goes on
// from are noted here too, for the exit code 3 at its end.
#pragma once

#include <string>

namespace platform {

enum ErrorCode {
  kFileOpenError = 101,     // "file open error"
  kTypeMismatch = 201,      // "data type mismatch"
  kFieldOverflow = 205,     // numeric or character field overflow
  kNoSuchField = 306,       // "cannot find that field"
  kUndefinedVariable = 307, // "undefined variable"
  kNoTable = 322,           // "No database opened"
  kCorruptTable = 1012,     // a table that is not a valid DBF file
  kWriteError = 1013,       // a table that could not be written
};

struct RunError {
  int code = 0;
  std::string text;     // the error's own text, e.g. "undefined variable"
  std::string subject;  // the table, file, field or variable it concerns
  // Where in the user's data, or why: "Antwerp, BE (record 12), from
  // words.dbf fwordcount", "Permission denied". Empty when nothing is known.
  std::string detail = {};
  // "Error 307: undefined variable (v4)", then ": " and the detail if any.
  std::string message() const;
};

// A note on what the run is working on, for the errors raised while it
// lives: raise() adds the notes alive at that moment to the error's detail,
// the innermost first. A note made from a function builds its text only
// when an error is raised, so that hot paths pay nothing for it. Notes live
// on the stack of the code that makes them and nest.
class ErrorNote {
 public:
  using Make = std::string (*)(const void* arg);
  explicit ErrorNote(std::string text);
  ErrorNote(Make make, const void* arg);
  ~ErrorNote();
  ErrorNote(const ErrorNote&) = delete;
  ErrorNote& operator=(const ErrorNote&) = delete;

  std::string text() const;
  const ErrorNote* outer() const { return outer_; }

 private:
  std::string text_;
  Make make_ = nullptr;
  const void* arg_ = nullptr;
  ErrorNote* outer_;
};

class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  // True when the user chose to ignore the error and confirmed it.
  virtual bool ignore(const RunError& e) = 0;
};

struct AbortRun {
  RunError error;
};

// Installs the box used by raise(); the caller keeps ownership. With none
// installed, every error aborts.
void set_error_box(ErrorBox* box);
ErrorBox* error_box();

// Error 101 for a file that failed while being read: "file read error",
// the file and the system's reason for err ("Input/output error").
RunError read_error(const std::string& file, int err);

// Shows the error box. Returns when the user ignored the error; throws
// AbortRun otherwise.
void raise(const RunError& e);
void raise(int code, const std::string& text, const std::string& subject = "");

// How many errors have been raised so far: work made before an error box
// and kept for later is known to have been made without one.
long errors_raised();

// A write failure that the run goes on from: "quorvex: cannot write FILE:
// REASON" on standard error, and the run's exit code becomes 3 at its end.
void report_write_failure(const std::string& file, const std::string& reason);
// Counts a failure whose report the error box has made already.
void note_write_failure();
bool write_failed();

}  // namespace platform
