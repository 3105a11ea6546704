#pragma once
// The 64-bit text hashes: XXH3, fast and well spread, for the keys that
// selection, class filters and per-call tables are built on; FNV-1a for
// short names.

#include <cstdint>
#include <string_view>

namespace morvane::base {

[[nodiscard]] std::uint64_t hash_text(std::string_view text);

// FNV-1a, for names of a few bytes (element, attribute and property names),
// where XXH3's set-up costs more than the hashing.
[[nodiscard]] inline std::uint64_t hash_short_text(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return h;
}

}  // namespace morvane::base
