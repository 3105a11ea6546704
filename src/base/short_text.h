#pragma once
// Equality of short texts (names, ids, class names) without a call: for a
// few bytes, a call of memcmp costs more than the comparison.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace morvane::base {

namespace short_text_detail {

template <typename Word>
Word load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace short_text_detail

// Whether `a` and `b` hold the same bytes, compared in words; on texts of
// 4 bytes or more, the first and last word overlap instead of a byte tail.
[[nodiscard]] inline bool same_short_text(std::string_view a, std::string_view b) {
  using short_text_detail::load;
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (load<std::uint64_t>(p + i) != load<std::uint64_t>(q + i)) return false;
    }
    return load<std::uint64_t>(p + n - 8) == load<std::uint64_t>(q + n - 8);
  }
  if (n >= 4)
    return load<std::uint32_t>(p) == load<std::uint32_t>(q) && load<std::uint32_t>(p + n - 4) == load<std::uint32_t>(q + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

}  // namespace morvane::base
