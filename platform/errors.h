// Run-time errors and the error box. A failure that the run does not test for
// is raised here; the installed ErrorBox asks the user. "Ignore" (confirmed)
// returns to the caller, which then does its documented fallback; "Abort"
// unwinds the run with AbortRun, which the program turns into exit code 2
// after every table has been closed.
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
  std::string message() const;  // "Error 307: undefined variable (v4)"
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

// Shows the error box. Returns when the user ignored the error; throws
// AbortRun otherwise.
void raise(const RunError& e);
void raise(int code, const std::string& text, const std::string& subject = "");

// How many errors have been raised so far: work made before an error box
// and kept for later is known to have been made without one.
long errors_raised();

}  // namespace platform
