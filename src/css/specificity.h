#pragma once
// A selector's weight: ids in bits 20-29, classes/attributes/pseudo-classes
// in bits 10-19, type selectors in bits 0-9, each count capped at 1023.
// Compared as a plain unsigned integer.

#include <algorithm>
#include <cstdint>

namespace morvane::css {

using Specificity = std::uint32_t;

[[nodiscard]] constexpr Specificity pack_specificity(std::uint32_t ids, std::uint32_t classes,
                                                     std::uint32_t types) {
  constexpr std::uint32_t kMax = 1023;
  return (std::min(ids, kMax) << 20) | (std::min(classes, kMax) << 10) | std::min(types, kMax);
}

}  // namespace morvane::css
