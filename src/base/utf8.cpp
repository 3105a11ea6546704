/*
 * Measures how far UTF-8 text stays well formed, and repairs it by alternately copying a valid
 * stretch and writing one U+FFFD for the bytes that break it.
 */
#include "base/utf8.h"

#include "base/scan.h"

namespace morvane::base {

std::size_t valid_utf8_prefix(std::string_view bytes) noexcept {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  while (true) {
    // Markup is mostly ASCII: only the non-ASCII bytes need a look.
    p = find_first<kNonAscii>(p, end);
    if (p == end) break;
    const std::size_t length = decode_utf8({p, static_cast<std::size_t>(end - p)}).length;
    // A sequence cut off by the end of the input also stops here, so the prefix excludes it.
    if (length == 0) break;
    p += length;
  }
  return static_cast<std::size_t>(p - begin);
}

std::string into_valid_utf8(std::string bytes) {
  std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return bytes;

  const std::string_view in = bytes;
  std::string text;
  text.reserve(in.size() + in.size() / 8 + kReplacementCharacterUtf8.size());
  std::size_t at = 0;
  while (true) {
    text.append(in.substr(at, valid));
    at += valid;
    if (at >= in.size()) break;
    text.append(kReplacementCharacterUtf8);
    // The check above guarantees a byte here, and at least one is skipped, so the loop ends: for
    // 61 E2 82 7A, "a" is copied, E2 82 becomes one U+FFFD, then "z" follows.
    at += ill_formed_utf8_length(in.substr(at));
    valid = valid_utf8_prefix(in.substr(at));
  }
  return text;
}

}  // namespace morvane::base
