#pragma once
// UTF-8: decoding and validating byte sequences, encoding code points, and
// the replacement character. Ill-formed input is judged as the WHATWG UTF-8
// decoder (and Unicode's "maximal subpart" practice) judges it: overlong
// forms, surrogates and values above U+10FFFF are errors, and one U+FFFD
// stands for each maximal ill-formed subpart.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// U+FFFD as UTF-8.
inline constexpr std::string_view kReplacementCharacterUtf8 = "\xEF\xBF\xBD";

// A well-formed sequence: its code point and its length in bytes (1 to 4).
// A length of 0 means the bytes do not start with one.
struct Utf8Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;
};

namespace utf8_detail {

// What a lead byte asks of the bytes after it: how many continuation bytes,
// and the range the first of them must lie in (the later ones are always
// 0x80-0xBF). The narrowed ranges after E0, ED, F0 and F4 exclude overlong
// forms, surrogates and values above U+10FFFF.
struct Lead {
  unsigned char continuations = 0;  // 0: the byte starts no multi-byte sequence
  unsigned char first_low = 0x80;
  unsigned char first_high = 0xBF;
};

[[nodiscard]] constexpr Lead lead(unsigned char b) {
  Lead lead;
  if (b >= 0xC2 && b <= 0xDF) {
    lead.continuations = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    lead.continuations = 2;
    if (b == 0xE0) lead.first_low = 0xA0;
    if (b == 0xED) lead.first_high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    lead.continuations = 3;
    if (b == 0xF0) lead.first_low = 0x90;
    if (b == 0xF4) lead.first_high = 0x8F;
  }
  return lead;
}

}  // namespace utf8_detail

// The well-formed sequence that `bytes` starts with; length 0 when `bytes`
// is empty, starts ill-formed, or ends inside the sequence.
[[nodiscard]] constexpr Utf8Sequence decode_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {b0, 1};
  const utf8_detail::Lead lead = utf8_detail::lead(b0);
  if (lead.continuations == 0 || bytes.size() <= lead.continuations) return {};
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 < lead.first_low || b1 > lead.first_high) return {};
  // The lead byte's payload bits: 5, 4 or 3 of them.
  char32_t code_point = b0 & (0x7Fu >> (lead.continuations + 1));
  code_point = (code_point << 6) | (b1 & 0x3Fu);
  for (std::size_t k = 2; k <= lead.continuations; ++k) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if ((b & 0xC0) != 0x80) return {};
    code_point = (code_point << 6) | (b & 0x3Fu);
  }
  return {code_point, std::size_t{lead.continuations} + 1};
}

// How many bytes at the start of `bytes` (not empty) one U+FFFD replaces
// when no well-formed sequence starts there: the lead byte and the
// continuation bytes that could still have completed it, at least 1. The
// first byte that breaks the sequence starts the next one.
[[nodiscard]] constexpr std::size_t ill_formed_utf8_length(std::string_view bytes) {
  const utf8_detail::Lead lead = utf8_detail::lead(static_cast<unsigned char>(bytes[0]));
  std::size_t length = 1;
  unsigned char low = lead.first_low;
  unsigned char high = lead.first_high;
  for (; length <= lead.continuations && length < bytes.size(); ++length) {
    const auto b = static_cast<unsigned char>(bytes[length]);
    if (b < low || b > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// The length of the longest well-formed prefix of `bytes`. ASCII runs are
// skipped 16 bytes at a time.
[[nodiscard]] std::size_t valid_utf8_prefix(std::string_view bytes) noexcept;

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) noexcept {
  return valid_utf8_prefix(bytes) == bytes.size();
}

// `bytes` as valid UTF-8: each maximal ill-formed subpart becomes U+FFFD.
// Valid input is returned as it is, without a copy.
[[nodiscard]] std::string into_valid_utf8(std::string bytes);

// Writes the UTF-8 form of `code_point` (at most U+10FFFF) at `out`, which
// has room for 4 bytes; returns the number of bytes written. A surrogate
// gets the three-byte form, which no decoder accepts.
[[nodiscard]] constexpr std::size_t encode_utf8(char32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

inline void append_utf8(std::string& out, char32_t code_point) {
  char bytes[4];
  out.append(bytes, encode_utf8(code_point, bytes));
}

}  // namespace morvane::base
