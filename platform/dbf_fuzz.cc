// Feeds arbitrary bytes to the table reader: it must reject or read them,
// never crash or read outside the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/dbf_fuzz." + std::to_string(getpid()) + ".dbf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::unique_ptr<platform::DbfFile> t;
  platform::DbfFile::open(path, &t);
  if (t) {
    size_t sum = 0;
    for (long r = 1; r <= t->count(); ++r) {
      for (size_t i = 0; i < t->fields().size(); ++i) {
        std::string_view b = t->field_bytes(r, static_cast<int>(i));
        for (char c : b) sum += static_cast<unsigned char>(c);  // every byte is read
      }
      sum += t->deleted(r);
    }
    if (sum == static_cast<size_t>(-1)) std::abort();
  }
  return 0;
}
