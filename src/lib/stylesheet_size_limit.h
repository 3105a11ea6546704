#pragma once
// How large one linked stylesheet may be, remote or local. A document can
// point at an endless body or a device file; past this the load fails rather
// than growing without bound.

#include <cstddef>
#include <string>

namespace morvane {

inline constexpr std::size_t max_stylesheet_bytes = std::size_t{64} << 20;

// "64 MiB", "16 KiB" or "1000 bytes": the limit as its message names it.
[[nodiscard]] inline std::string describe_byte_count(std::size_t bytes) {
  constexpr std::size_t kib = 1024;
  constexpr std::size_t mib = kib * kib;
  if (bytes != 0 && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  if (bytes != 0 && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace morvane
