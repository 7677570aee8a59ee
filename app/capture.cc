#include "app/capture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace app {

using platform::Value;

const char* const kCaptureFile = "temp.txt";

namespace {

// The bytes without their 0x1A (end-of-file) bytes.
std::string without_eof(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size());
  // The stretches between them, each copied whole.
  for (size_t at = 0; at < bytes.size();) {
    size_t eof = bytes.find('\x1a', at);
    if (eof == std::string_view::npos) eof = bytes.size();
    s.append(bytes.substr(at, eof - at));
    at = eof + 1;
  }
  return s;
}

// A read error on the capture file would make an output without its last
// rows: the output is one that could not be written whole, and the previous
// one stays (the uncommitted copy goes with its AtomicFile).
bool cut_short(int in, const std::string& out) {
  const int err = platform::f_error(in);
  if (err == 0) return false;
  platform::f_close(in);
  platform::report_write_failure(out, std::string(kCaptureFile) + ": " + std::strerror(err));
  return true;
}

}  // namespace

void open_capture(Run& run) {
  platform::erase_to_remake(kCaptureFile);
  // The output copy reads it back.
  run.out.set_file(kCaptureFile, platform::AtomicFile::Then::kReadBack);
  run.out.set_capture(true);
}

void close_capture(Run& run) {
  run.out.set_capture(false);
  run.out.set_file("");
}

void output_copy(Run& run, const std::string& out) {
  run.vars.set("vinp", Value(kCaptureFile));
  run.vars.set("vout", Value(out));
  // temp.txt now holds an older capture, or none: copying it would put
  // wrong rows into the output.
  if (!run.out.last_written()) {
    platform::report_write_failure(out, std::string(kCaptureFile) + ": " + run.out.last_error());
    return;
  }
  platform::AtomicFile dst(out);
  if (!dst.ok()) {
    platform::report_write_failure(dst);
    return;
  }
  int in = platform::f_open(kCaptureFile);
  // The line feed before the first line is not part of the output.
  std::string first(1, ' ');
  platform::f_read(in, first, 1);
  if (cut_short(in, out)) return;
  // Blocks of 512 bytes, each without its 0x1A bytes; the first short block
  // is the last, written without its trailing blanks. Read many blocks at a
  // time: the same bytes with fewer calls.
  const long kBlock = 512;
  const long kChunk = 128 * kBlock;
  std::string buffer(kChunk, ' ');
  for (bool last = false; !last;) {
    platform::check_interrupt();
    const long got = std::max(0L, platform::f_read(in, buffer, kChunk));
    if (cut_short(in, out)) return;
    const long whole = got / kBlock * kBlock;
    last = got < kChunk;
    const std::string_view read(buffer.data(), static_cast<size_t>(got));
    std::string copied = without_eof(read.substr(0, static_cast<size_t>(whole)));
    if (last) copied += platform::trim(without_eof(read.substr(static_cast<size_t>(whole))));
    dst.write(copied);
  }
  platform::f_close(in);
  if (!dst.commit()) platform::report_write_failure(dst);
}

}  // namespace app
