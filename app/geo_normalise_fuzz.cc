// Arbitrary bytes as geo.txt, cut into chunks as the copy cuts them: every
// chunk's rewrite must keep every byte but CR in order, give every LF a CR
// in front, and never grow past twice the chunk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/geo_normalise.h"

namespace {

std::string without_cr(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string geo(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < geo.size(); at += app::kGeoChunk) {
    std::string chunk = geo.substr(at, app::kGeoChunk);
    std::string out = app::normalise_chunk(chunk);
    if (out.size() > 2 * chunk.size()) std::abort();
    if (without_cr(out) != without_cr(chunk)) std::abort();
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) std::abort();
    }
  }
  return 0;
}
