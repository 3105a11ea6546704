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

// The three counts while a selector is parsed; capped only when packed.
struct SpecificityCounts {
  std::uint32_t ids = 0;
  std::uint32_t classes = 0;
  std::uint32_t types = 0;

  [[nodiscard]] constexpr Specificity packed() const { return pack_specificity(ids, classes, types); }
  constexpr SpecificityCounts& operator+=(const SpecificityCounts& other) {
    // Saturating: a count past the cap packs the same however large it is.
    constexpr std::uint32_t kSaturate = 1u << 30;
    ids = std::min(ids + other.ids, kSaturate);
    classes = std::min(classes + other.classes, kSaturate);
    types = std::min(types + other.types, kSaturate);
    return *this;
  }
};

}  // namespace morvane::css
