// Arbitrary bytes as a saved-variables file: the restore must stop cleanly,
// never read outside the bytes and never grow beyond what they hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemVars vars;
  platform::restore_mem_bytes(std::string(reinterpret_cast<const char*>(data), size), vars);
  return 0;
}
