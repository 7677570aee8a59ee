// The percentile point files for the map-drawing service: patents.txt by the
// fractional rank, ipatents.txt by the whole rank.
#pragma once

#include <string>

#include "app/run.h"
#include "platform/number.h"

namespace app {

struct PercentileClass {
  const char* colour;
  const char* label;  // follows the name in the description; starts with a blank
};

// The class of a stored rank; the first bound it reaches decides.
PercentileClass percentile_class(const platform::Number& rank);

// One pass: every place with at least vsize patents, in record order, as a
// point coloured by the rank in field rank, written to out.
void write_percentile_map(Run& run, const std::string& rank, const std::string& out);

}  // namespace app
