#pragma once
// Size arithmetic that stops at the largest value instead of wrapping: for
// reservations computed from input sizes, where a wrapped sum would reserve
// far too little and a saturated one only fails to reserve.

#include <cstddef>
#include <limits>

namespace morvane::base {

[[nodiscard]] constexpr std::size_t saturating_add(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace morvane::base
