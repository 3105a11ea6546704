#pragma once
// Writing into the output string without a call per piece: a measured piece
// goes in with one size check, and short pieces are copied without memcpy.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::html {

// The first and the last sizeof(Word) bytes of a piece of n bytes, where
// sizeof(Word) <= n <= 2 * sizeof(Word): two loads and two stores that
// overlap in the middle cover the whole piece.
template <typename Word>
[[gnu::always_inline]] inline void copy_both_ends(char* out, const char* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(out, &head, sizeof(Word));
  std::memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
}

// Names and short values are copied with a few overlapping moves, which
// cost less than a call of memcpy; the bytes written are exactly `text`.
[[gnu::always_inline]] inline char* copy_text(char* out, std::string_view text) {
  const char* const from = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    copy_both_ends<std::uint64_t>(out, from, n);
  } else if (n >= 4 && n < 8) {
    copy_both_ends<std::uint32_t>(out, from, n);
  } else if (n > 0 && n < 4) {
    out[0] = from[0];
    out[n / 2] = from[n / 2];
    out[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(out, from, n);
  }
  return out + n;
}

// Appends `size` bytes, which write(p) puts at p. The string grows by
// reserve() first, at least doubling (an exact reserve would reallocate on
// every append past the estimate): when resize_and_overwrite() itself reallocates, the size
// it hands to its operation is the new capacity, not the size asked for.
template <typename Write>
[[gnu::always_inline]] inline void append_written(std::string& out, std::size_t size, Write write) {
  const std::size_t start = out.size();
  const std::size_t end = start + size;
  if (end > out.capacity()) out.reserve(std::max(end, 2 * out.capacity()));
  out.resize_and_overwrite(end, [&](char* buffer, std::size_t) {
    write(buffer + start);
    return end;
  });
}

// Appends at most `most` bytes: write(p) puts them at p and returns the end
// of what it wrote. Only the bytes written are touched.
template <typename Write>
[[gnu::always_inline]] inline void append_written_at_most(std::string& out, std::size_t most, Write write) {
  const std::size_t start = out.size();
  if (start + most > out.capacity()) out.reserve(std::max(start + most, 2 * out.capacity()));
  out.resize_and_overwrite(start + most, [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(write(buffer + start) - buffer);
  });
}

}  // namespace morvane::html
