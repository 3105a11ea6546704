#pragma once
// ASCII: lower-casing and the case-insensitive comparisons that HTML, CSS,
// URLs and HTTP define on ASCII letters only (every other byte, including
// each byte of a non-ASCII character, compares as it is), and finding where
// ASCII text ends.

#include <cstddef>
#include <string_view>

#include "base/scan.h"

namespace morvane::base {

[[nodiscard]] constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

[[nodiscard]] constexpr char to_ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c + 0x20) : c; }

[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    const char y = b[i];
    // Bytes that differ match only as the two cases of one letter: apart
    // in the case bit alone, and a letter once it is set.
    if (x != y && ((x ^ y) != 0x20 || static_cast<char>(x | 0x20) < 'a' || static_cast<char>(x | 0x20) > 'z'))
      return false;
  }
  return true;
}

[[nodiscard]] constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The length of the ASCII prefix of `text`.
[[nodiscard]] inline std::size_t ascii_prefix(std::string_view text) { return find_first<kNonAscii>(text, 0); }

[[nodiscard]] inline bool is_ascii(std::string_view text) { return ascii_prefix(text) == text.size(); }

}  // namespace morvane::base
