#include "platform/bigmem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

// Growing through the heap-to-mapping threshold moves the contents between
// both kinds of memory; every value must survive each move.
TEST(BigAlloc, GrowsAcrossTheThresholdKeepingContents) {
  std::vector<uint32_t, BigAlloc<uint32_t>> v;
  const uint32_t n = 3'000'000;  // 12 MB: several moves, the last ones mapped
  for (uint32_t i = 0; i < n; ++i) v.push_back(i * 2654435761u);
  for (uint32_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], i * 2654435761u) << i;
  EXPECT_EQ(v.back(), (n - 1) * 2654435761u);
  v.resize(10);
  v.shrink_to_fit();
  EXPECT_EQ(v[9], 9 * 2654435761u);
}

TEST(BigAlloc, LargeArraysStartOnAHugePageBoundary) {
  std::vector<char, BigAlloc<char>> v(5 << 20, 'x');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % (2 << 20), 0u);
  EXPECT_EQ(v[(5 << 20) - 1], 'x');
}

}  // namespace
}  // namespace platform
