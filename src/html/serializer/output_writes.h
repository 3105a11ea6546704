#pragma once
// Writing into the output string without a call per piece: a measured piece
// goes in with one size check, and short pieces are copied without memcpy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::html {

// Names and short values are copied with a few overlapping moves, which
// cost less than a call of memcpy; the bytes written are exactly `text`.
[[gnu::always_inline]] inline char* copy_text(char* out, std::string_view text) {
  const char* const from = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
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
// reserve() first: when resize_and_overwrite() itself reallocates, the size
// it hands to its operation is the new capacity, not the size asked for.
template <typename Write>
[[gnu::always_inline]] inline void append_written(std::string& out, std::size_t size, Write write) {
  const std::size_t start = out.size();
  const std::size_t end = start + size;
  if (end > out.capacity()) out.reserve(end);
  out.resize_and_overwrite(end, [&](char* buffer, std::size_t) {
    write(buffer + start);
    return end;
  });
}

}  // namespace morvane::html
