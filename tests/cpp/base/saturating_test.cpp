/*
 * Checks that saturating_add gives the exact sum while it fits in std::size_t, and the largest
 * size once it would overflow.
 */
#include "base/saturating.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane::base {
namespace {

TEST(Saturating, SumsStopAtTheLargestSize) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(saturating_add(2, 3), 5u);
  EXPECT_EQ(saturating_add(kMax - 1, 1), kMax);
  EXPECT_EQ(saturating_add(kMax - 1, 2), kMax);
  EXPECT_EQ(saturating_add(kMax, kMax), kMax);
}

}  // namespace
}  // namespace morvane::base
