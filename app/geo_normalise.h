// geo.txt to geo2.txt: the copy that the delimited import reads.
#pragma once

#include <string>

namespace app {

// Chunks are rewritten one at a time and never see their neighbours.
constexpr long kGeoChunk = 100;

// One chunk rewritten: every LF gets a CR in front of it, then each CR CR
// becomes one CR (left to right, no rescanning).
std::string normalise_chunk(const std::string& chunk);

}  // namespace app
