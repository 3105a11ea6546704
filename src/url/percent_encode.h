#pragma once
// The URL Standard's percent-encode sets and the encoders the parser uses.
// Every byte of a non-ASCII code point is in every set, so encoding the UTF-8
// bytes one by one is the same as UTF-8 percent-encoding each code point.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::url {

// The value of an ASCII hex digit, or -1.
[[nodiscard]] constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A set of bytes, looked up by value.
struct ByteSet {
  std::array<bool, 256> contains{};

  [[nodiscard]] constexpr bool has(unsigned char byte) const { return contains[byte]; }
};

namespace detail {

constexpr ByteSet c0_control_set() {
  ByteSet set;
  for (int b = 0; b < 256; ++b)
    set.contains[b] = b < 0x20 || b > 0x7E;
  return set;
}

constexpr ByteSet with(ByteSet set, std::string_view extra) {
  for (char c : extra)
    set.contains[static_cast<unsigned char>(c)] = true;
  return set;
}

}  // namespace detail

inline constexpr ByteSet kC0ControlSet = detail::c0_control_set();
inline constexpr ByteSet kFragmentSet = detail::with(kC0ControlSet, " \"<>`");
inline constexpr ByteSet kQuerySet = detail::with(kC0ControlSet, " \"#<>");
inline constexpr ByteSet kSpecialQuerySet = detail::with(kQuerySet, "'");
inline constexpr ByteSet kPathSet = detail::with(kQuerySet, "?^`{}");
inline constexpr ByteSet kUserinfoSet = detail::with(kPathSet, "/:;=@[\\]|");
inline constexpr ByteSet kComponentSet = detail::with(kUserinfoSet, "$%&+,");

// Appends "%XX" (upper-case hex) for `byte`.
inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(encoded, 3);
}

// Appends one byte, percent-encoded when `set` holds it.
inline void append_encoded(std::string& out, unsigned char byte, const ByteSet& set) {
  if (set.has(byte))
    append_percent_encoded_byte(out, byte);
  else
    out.push_back(static_cast<char>(byte));
}

// Appends `input`, percent-encoding every byte in `set`. Runs of bytes that
// stay as they are go in with one append.
void append_percent_encoded(std::string& out, std::string_view input, const ByteSet& set);

// The percent-decoding of `input` (bytes; "%" not followed by two hex digits
// stays as is).
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace morvane::url
