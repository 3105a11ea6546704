#pragma once
// Finding the first byte of a small set: the scanner behind every fast run in
// the parsers and the serializer (character data, attribute values, CSS
// names and block structure, escaping, UTF-8 validation).
//
// The scan is always inlined, so that each call site compiles to its own
// loop whatever the size of the function around it (the HTML tokenizer's
// dispatch loop is far past the compiler's inlining limits).
//
// A set is a handful of byte ranges fixed at compile time. With SSE2 the
// scanner tests 16 bytes per step, one or two vector operations per range,
// and the last bytes of a text of 16 bytes or more in one more step over
// its last 16; the non-ASCII bytes alone, 64 bytes per step first. In a shorter text, for a set of at most four single bytes
// (or the non-ASCII bytes) it tests 8 bytes per step in a general register.
// The last bytes of those, and every byte on targets without SSE2, are
// looked up in a 256-entry table built from the same ranges, so all paths
// agree by construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::base {

// The bytes b for which (b | fold) lies in [first, last]. `fold` lets one
// range cover two cases of a letter or a pair of neighbours: fold 0x20 maps
// "A"-"Z" onto "a"-"z" (and "[" onto "{"), fold 0x01 maps "(" onto ")".
struct ByteRange {
  unsigned char first = 0;
  unsigned char last = 0;
  unsigned char fold = 0;

  constexpr ByteRange() = default;
  // One byte.
  // One byte; implicit, so that a set reads as a list of bytes.
  constexpr ByteRange(char byte)
      : first(static_cast<unsigned char>(byte)), last(static_cast<unsigned char>(byte)) {}
  constexpr ByteRange(unsigned char first_byte, unsigned char last_byte, unsigned char fold_bits = 0)
      : first(first_byte), last(last_byte), fold(fold_bits) {}

  [[nodiscard]] constexpr bool contains(unsigned char byte) const {
    const auto folded = static_cast<unsigned char>(byte | fold);
    return folded >= first && folded <= last;
  }
  [[nodiscard]] constexpr bool is_single() const { return first == last; }
  // The bytes 0x80-0xFF: exactly those whose top bit is set.
  [[nodiscard]] constexpr bool is_non_ascii() const { return first == 0x80 && last == 0xFF && fold < 0x80; }
};

// The union of N ranges, or with `complement`, every byte outside them.
template <std::size_t N>
struct ByteSet {
  std::array<ByteRange, N> ranges{};
  bool complement = false;

  [[nodiscard]] constexpr bool contains(unsigned char byte) const {
    bool in = false;
    for (const ByteRange& range : ranges) in = in || range.contains(byte);
    return in != complement;
  }
};

// The set of the bytes of `bytes` (a literal; an embedded "\0" counts, the
// terminating one does not): any_of("<&\0") is "<", "&" and U+0000.
template <std::size_t N>
[[nodiscard]] consteval ByteSet<N - 1> any_of(const char (&bytes)[N]) {
  ByteSet<N - 1> set;
  for (std::size_t i = 0; i + 1 < N; ++i) set.ranges[i] = ByteRange(bytes[i]);
  return set;
}

// Every byte that `set` does not hold.
template <std::size_t N>
[[nodiscard]] consteval ByteSet<N> none_of(ByteSet<N> set) {
  set.complement = !set.complement;
  return set;
}

// The bytes 0x80-0xFF, which only occur inside non-ASCII UTF-8 sequences.
inline constexpr ByteSet<1> kNonAscii{{ByteRange(0x80, 0xFF)}};

namespace scan_detail {

template <auto kSet>
inline constexpr std::array<bool, 256> kTable = [] {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) table[b] = kSet.contains(static_cast<unsigned char>(b));
  return table;
}();

// Whether the word test applies and pays: at most four ranges, each one byte
// (with any fold) or the non-ASCII bytes, and no complement. Larger sets cost
// more per word than the table costs per byte.
template <auto kSet>
inline constexpr bool kWordTest = [] {
  if (kSet.complement || kSet.ranges.size() > 4) return false;
  for (const ByteRange& range : kSet.ranges)
    if (!range.is_single() && !range.is_non_ascii()) return false;
  return true;
}();

// Whether the set is exactly the non-ASCII bytes.
template <auto kSet>
inline constexpr bool kOnlyNonAscii = !kSet.complement && kSet.ranges.size() == 1 && kSet.ranges[0].is_non_ascii();

// Whether any byte of the 8-byte word `w` may be in the set (never false
// for a word that holds one): the classic zero-byte test on w ^ byte, which
// can misplace a match but never misses one.
template <auto kSet, std::size_t... I>
[[nodiscard, gnu::always_inline]] inline bool word_may_hold(std::uint64_t w, std::index_sequence<I...>) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto hit = [&](ByteRange range) {
    if (range.is_non_ascii()) return (w & kHighs) != 0;
    const std::uint64_t x = (w | (kOnes * range.fold)) ^ (kOnes * range.first);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  return (hit(kSet.ranges[I]) || ...);
}

#if defined(__SSE2__)
// 0xFF in each lane whose byte the range holds. A non-ASCII range returns the
// bytes themselves: only the top bit of a lane is ever read.
template <ByteRange kRange>
[[nodiscard, gnu::always_inline]] inline __m128i lanes_in(__m128i x) {
  if constexpr (kRange.fold != 0) x = _mm_or_si128(x, _mm_set1_epi8(static_cast<char>(kRange.fold)));
  if constexpr (kRange.is_single()) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kRange.first)));
  } else if constexpr (kRange.is_non_ascii()) {
    return x;
  } else {
    // Moves the range to the bottom of the signed bytes, so that one signed
    // comparison tests both ends.
    static_assert(kRange.last - kRange.first < 128, "a range wider than 128 bytes needs two ranges");
    const __m128i biased = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - kRange.first)));
    return _mm_cmplt_epi8(biased, _mm_set1_epi8(static_cast<char>(-128 + (kRange.last - kRange.first + 1))));
  }
}

// One bit per byte of the 16 at `p`, set for the bytes in the set.
template <auto kSet, std::size_t... I>
[[nodiscard, gnu::always_inline]] inline unsigned block_mask(const char* p, std::index_sequence<I...>) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i in = lanes_in<kSet.ranges[0]>(x);
  ((in = _mm_or_si128(in, lanes_in<kSet.ranges[I + 1]>(x))), ...);
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(in));
  return kSet.complement ? ~mask & 0xFFFFu : mask;
}
#endif

}  // namespace scan_detail

// The offset of the first byte at or after `from` that `kSet` holds, or
// text.size().
template <auto kSet>
[[nodiscard, gnu::always_inline]] inline std::size_t find_first(std::string_view text, std::size_t from) noexcept {
  static_assert(kSet.ranges.size() > 0, "an empty set never matches");
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  if (size >= 16) {
    constexpr auto kRest = std::make_index_sequence<kSet.ranges.size() - 1>{};
    if constexpr (scan_detail::kOnlyNonAscii<kSet>) {
      // Mostly ASCII text: 64 bytes a step, their top bits tested at once.
      while (i + 64 <= size) {
        const auto* p = reinterpret_cast<const __m128i*>(data + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                         _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
        i += 64;
      }
    }
    while (i + 16 <= size) {
      const unsigned mask = scan_detail::block_mask<kSet>(data + i, kRest);
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
      i += 16;
    }
    if (i >= size) return i;
    // The last bytes: the block that ends where the text ends, less the
    // bytes before i, which were tested already.
    const unsigned mask = scan_detail::block_mask<kSet>(data + size - 16, kRest) >> (16 - (size - i));
    return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  if constexpr (scan_detail::kWordTest<kSet>) {
    while (i + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      if (scan_detail::word_may_hold<kSet>(w, std::make_index_sequence<kSet.ranges.size()>{})) break;
      i += 8;
    }
  }
  while (i < size && !scan_detail::kTable<kSet>[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

// The first byte in [p, end) that `kSet` holds, or `end`.
template <auto kSet>
[[nodiscard, gnu::always_inline]] inline const char* find_first(const char* p, const char* end) noexcept {
  return p + find_first<kSet>(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
}

// The same, one byte at a time: for runs that are mostly a few bytes long
// (tag and attribute names), where a 16-byte step costs more than it saves.
template <auto kSet>
[[nodiscard, gnu::always_inline]] inline const char* find_first_bytewise(const char* p, const char* end) noexcept {
  while (p < end && !scan_detail::kTable<kSet>[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Whether `kSet` holds `byte` (the scanner's own table).
template <auto kSet>
[[nodiscard]] constexpr bool holds(unsigned char byte) noexcept {
  return scan_detail::kTable<kSet>[byte];
}

}  // namespace morvane::base
