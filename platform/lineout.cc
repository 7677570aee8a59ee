// Line output and line capture (Parts 1.103 and 1.108).
//
// Choices left open, made here:
//   - A capture file that cannot be created: one line on standard error
//     ("quorvex: cannot write temp.txt: Permission denied"); the lines then
//     go to the screen only.
//   - A write to the capture file that fails (a full disk): one line on
//     standard error for that file, at the first failure; the screen still
//     gets every line.
#include "platform/lineout.h"

#include <cerrno>
#include <cstring>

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

LineOutput::~LineOutput() { set_file(std::string()); }

void LineOutput::set_file(const std::string& name) {
  if (file_ != nullptr) {
    // Appends nothing; buffered lines that cannot be written show here.
    bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
    if (std::fclose(file_) != 0) failed = true;
    if (failed && !reported_) {
      std::fprintf(stderr, "quorvex: cannot write the capture file: %s\n", std::strerror(errno));
    }
    file_ = nullptr;
  }
  flush_each_ = true;
  reported_ = false;
  if (name.empty()) {
    capture_ = false;
    return;
  }
  const std::string path = with_extension(name);
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    std::fprintf(stderr, "quorvex: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

void LineOutput::line(const std::string& text) {
  if (capturing()) {
    std::fputc('\n', file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    if (flush_each_) std::fflush(file_);
    if (!reported_ && std::ferror(file_) != 0) {
      std::fprintf(stderr, "quorvex: cannot write the capture file: %s\n", std::strerror(errno));
      reported_ = true;
    }
  }
  screen_.line(text);
}

}  // namespace platform
