#include "app/capture.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/text.h"

namespace app {

using platform::Value;

const char* const kCaptureFile = "temp.txt";

void open_capture(Run& run) {
  platform::f_erase(kCaptureFile);
  run.out.set_file(kCaptureFile);
  run.out.buffer_lines();  // read only by the output copy, after it is closed
  run.out.set_capture(true);
}

void close_capture(Run& run) {
  run.out.set_capture(false);
  run.out.set_file("");
}

void output_copy(Run& run, const std::string& out) {
  run.vars.set("vinp", Value(kCaptureFile));
  run.vars.set("vout", Value(out));
  int in = platform::f_open(kCaptureFile);
  std::string tmp = "." + out + ".tmp";
  platform::f_erase(tmp);
  int dst = platform::f_create(tmp);
  if (dst < 0) {
    std::fprintf(stderr, "quorvex: cannot write %s\n", out.c_str());
    platform::f_close(in);
    return;
  }
  // The line feed before the first line is not part of the output.
  std::string first(1, ' ');
  platform::f_read(in, first, 1);
  const long kBlock = 512;
  for (;;) {
    std::string buffer = platform::space(kBlock);
    long got = platform::f_read(in, buffer, kBlock);
    buffer = platform::strtran(buffer, platform::chr(26), "");
    if (got < kBlock) {
      std::string last = platform::trim(buffer);
      platform::f_write(dst, last, platform::len(last));
      break;
    }
    platform::f_write(dst, buffer, platform::len(buffer));
  }
  platform::f_close(in);
  platform::f_close(dst);
  platform::f_erase(out);
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "quorvex: cannot write %s\n", out.c_str());
    platform::f_erase(tmp);
  }
}

}  // namespace app
