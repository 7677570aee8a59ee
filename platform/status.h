// Status: how an operation below the error box ended: done, a file that is
// not there (which an opening caller may take as no failure), or failed with
// the RunError the error box would show. The layer below the box (DbfFile)
// reports every failure this way and never raises; the engine alone turns a
// Status into the error box, in one place (Engine::done).
#pragma once

#include <string>
#include <utility>

#include "platform/errors.h"

namespace platform {

class Status {
 public:
  Status() = default;  // done
  static Status missing(std::string path) {
    Status s(kMissing);
    s.error_ = RunError{kFileOpenError, "file open error", std::move(path)};
    return s;
  }
  static Status failed(int code, std::string text, std::string subject, std::string detail = "") {
    Status s(kFailed);
    s.error_ = RunError{code, std::move(text), std::move(subject), std::move(detail)};
    return s;
  }

  bool ok() const { return state_ == kOk; }
  bool is_missing() const { return state_ == kMissing; }
  // The error to show; a missing file shows as a file open error.
  const RunError& error() const { return error_; }
  // Where the file must be there: missing is a failure too.
  Status required() const {
    return is_missing() ? failed(error_.code, error_.text, error_.subject, error_.detail) : *this;
  }

 private:
  enum State { kOk, kMissing, kFailed };
  explicit Status(State s) : state_(s) {}

  State state_ = kOk;
  RunError error_;
};

}  // namespace platform
