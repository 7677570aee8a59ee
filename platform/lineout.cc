// Line output and line capture.
//
// Choices left open, made here:
//   - A capture file that cannot be created: one line on standard error
//     ("quorvex: cannot write temp.txt: Permission denied"); the lines then
//     go to the screen only.
//   - A write to the capture file that fails (a full disk): one line on
//     standard error for that file, at the first failure; the screen still
//     gets every line, and the previous file stays.
//   - Lines are not flushed one by one: the file only appears under its
//     name when it is closed, so nobody could see them earlier.
#include "platform/lineout.h"

namespace platform {

namespace {

// ".txt" for a name without an extension: no '.' after the last '/'.
std::string with_extension(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".txt";
  return name;
}

}  // namespace

// Unfinished: an interrupted or aborted run leaves the previous file.
LineOutput::~LineOutput() = default;

void LineOutput::set_file(const std::string& name, AtomicFile::Then then) {
  if (file_ != nullptr) {
    // A file that failed before has been reported already.
    const bool was_ok = file_->ok();
    const bool whole = file_->commit();  // appends nothing
    if (!whole && was_ok) report_write_failure(*file_);
    last_error_ = whole ? "" : file_->error();
    file_.reset();
  }
  if (name.empty()) {
    capture_ = false;
    return;
  }
  file_ = std::make_unique<AtomicFile>(with_extension(name), then);
  if (!file_->ok()) {
    report_write_failure(*file_);
    last_error_ = file_->error();
    file_.reset();
  }
}

void LineOutput::line(const std::string& text) {
  if (capturing()) {
    const bool was_ok = file_->ok();
    file_->write("\n");
    if (!file_->write(text) && was_ok) report_write_failure(*file_);
  }
  screen_.line(text);
}

}  // namespace platform
