#pragma once
// Trimming Unicode White_Space (U+0009-000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) from the ends
// of UTF-8 text, as declaration values are trimmed before they are written.

#include <cstddef>
#include <string_view>

namespace morvane::base {

namespace white_space_detail {
// The byte length of the White_Space character that `text` starts with, or 0.
[[nodiscard]] constexpr std::size_t white_space_prefix(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 < 0xC2 || text.size() < 2) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]);
  if (b0 == 0xC2) return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  if (text.size() < 3) return 0;
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
  if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
  if (b0 != 0xE2) return 0;
  if (b1 == 0x80) return b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
}
}  // namespace white_space_detail

// The length of `text` once trailing White_Space is removed.
[[nodiscard]] constexpr std::size_t trimmed_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (last != 0x20 && (last < 0x09 || last > 0x0D)) break;
      --end;
      continue;
    }
    // A non-ASCII white space character is two or three bytes long; in valid
    // UTF-8 only its lead byte can start a match.
    if (end >= 2 && white_space_detail::white_space_prefix(text.substr(end - 2, 2)) == 2) {
      end -= 2;
    } else if (end >= 3 && white_space_detail::white_space_prefix(text.substr(end - 3, 3)) == 3) {
      end -= 3;
    } else {
      break;
    }
  }
  return end;
}

// The offset of the first character that is not White_Space.
[[nodiscard]] constexpr std::size_t trimmed_start(std::string_view text) {
  std::size_t start = 0;
  while (const std::size_t n = white_space_detail::white_space_prefix(text.substr(start))) start += n;
  return start;
}

// `text` without leading and trailing White_Space.
[[nodiscard]] constexpr std::string_view trim_white_space(std::string_view text) {
  const std::size_t end = trimmed_end(text);
  text = text.substr(0, end);
  return text.substr(trimmed_start(text));
}

}  // namespace morvane::base
