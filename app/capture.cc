#include "app/capture.h"

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace app {

using platform::Value;

const char* const kCaptureFile = "temp.txt";

void open_capture(Run& run) {
  platform::f_erase(kCaptureFile);
  run.out.set_file(kCaptureFile);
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
    platform::report_write_failure(out, dst.error());
    return;
  }
  int in = platform::f_open(kCaptureFile);
  // The line feed before the first line is not part of the output.
  std::string first(1, ' ');
  platform::f_read(in, first, 1);
  const long kBlock = 512;
  for (;;) {
    platform::check_interrupt();
    std::string buffer = platform::space(kBlock);
    long got = platform::f_read(in, buffer, kBlock);
    buffer = platform::strtran(buffer, platform::chr(26), "");
    if (got < kBlock) {
      dst.write(platform::trim(buffer));
      break;
    }
    dst.write(buffer);
  }
  platform::f_close(in);
  if (!dst.commit()) platform::report_write_failure(out, dst.error());
}

}  // namespace app
