#include "html/serializer/escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::html {
namespace {

enum class Mode { Text, Attribute };

// Bytes that may start a replacement. 0xC2 is the first byte of U+00A0
// (C2 A0); the second byte decides. Any other character passes through.
template <Mode mode>
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  table['&'] = true;
  table[0xC2] = true;
  if constexpr (mode == Mode::Text) {
    table['<'] = true;
    table['>'] = true;
  } else {
    table['"'] = true;
  }
  return table;
}();

// True when no byte of the 8-byte word is one of the special bytes. Most
// text is long runs of ordinary characters, so whole words are skipped with
// a handful of arithmetic operations before the table is consulted.
template <Mode mode>
inline bool word_is_plain(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  auto has_byte = [&](std::uint64_t byte) {
    const std::uint64_t x = w ^ (ones * byte);
    return ((x - ones) & ~x & highs) != 0;
  };
  if (has_byte('&') || has_byte(0xC2)) return false;
  if constexpr (mode == Mode::Text) {
    return !has_byte('<') && !has_byte('>');
  } else {
    return !has_byte('"');
  }
}

// The position of the first special byte at or after `i`, or `n`.
template <Mode mode>
inline std::size_t next_special(const char* data, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  // Sixteen bytes per step; the mask points straight at the special byte.
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i a = _mm_set1_epi8(mode == Mode::Text ? '<' : '"');
  const __m128i b = _mm_set1_epi8(mode == Mode::Text ? '>' : '"');
  while (i + 16 <= n) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, c2)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    if (!word_is_plain<mode>(w)) break;
    i += 8;
  }
  while (i < n && !kSpecial<mode>[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

template <Mode mode>
void append_escaped(std::string& out, std::string_view text) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < n) {
    i = next_special<mode>(data, i, n);
    if (i >= n) break;
    std::string_view replacement;
    std::size_t width = 1;
    switch (data[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      default:  // 0xC2: only C2 A0 is replaced
        if (i + 1 < n && static_cast<unsigned char>(data[i + 1]) == 0xA0) {
          replacement = "&nbsp;";
          width = 2;
        }
        break;
    }
    if (replacement.empty()) {
      ++i;
      continue;
    }
    out.append(data + run_start, i - run_start);
    out.append(replacement);
    i += width;
    run_start = i;
  }
  out.append(data + run_start, n - run_start);
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped<Mode::Text>(out, text); }

void append_escaped_attribute(std::string& out, std::string_view text) {
  append_escaped<Mode::Attribute>(out, text);
}

}  // namespace morvane::html
