#include "app/capture.h"

#include <algorithm>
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
  // Blocks of 512 bytes, each without its 0x1A bytes; the first short block
  // is the last, written without its trailing blanks. Read many blocks at a
  // time: the same bytes with fewer calls.
  const long kBlock = 512;
  const long kChunk = 128 * kBlock;
  std::string buffer, copied;
  for (;;) {
    buffer.assign(kChunk, ' ');
    long got = std::max(0L, platform::f_read(in, buffer, kChunk));
    long whole = got / kBlock * kBlock;
    copied.clear();
    for (long i = 0; i < whole; ++i) {
      if (buffer[i] != 26) copied += buffer[i];
    }
    if (got < kChunk) {
      std::string last = platform::strtran(buffer.substr(whole, got - whole), platform::chr(26), "");
      copied += platform::trim(last);
      platform::f_write(dst, copied, platform::len(copied));
      break;
    }
    platform::f_write(dst, copied, platform::len(copied));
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
