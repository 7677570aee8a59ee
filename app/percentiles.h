// Percentile ranks: the share of a set that lies strictly below each member.
#pragma once

#include <vector>

namespace app {

// For each value, how many values of the set are strictly smaller (exact
// comparison). Equal values never count each other.
std::vector<long> count_smaller(const std::vector<double>& values);

}  // namespace app
