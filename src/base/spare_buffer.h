#pragma once
// Spare capacity for the large buffers that every call fills and drops again
// (the node arena, the output, the input's UTF-8 copy): the memory one call
// gives back serves the next call on the same thread, instead of going back
// to the system and being faulted in, page by page, on the next call. Only
// buffers up to kSpareBufferBytes are kept, one per kind and thread, so a
// huge document does not pin its memory after the call; larger ones are
// released as usual.
//
// The state is per thread (pool threads and worker threads each have their
// own); nothing is shared or locked. The add-on is never unloaded, so the
// thread-local buffers live as long as their threads.

#include <cstddef>
#include <utility>

namespace morvane::base {

inline constexpr std::size_t kSpareBufferBytes = std::size_t{1} << 20;

// `Buffer` is a std::vector or std::basic_string; `Kind` tells apart two
// uses of one buffer type.
template <typename Buffer, typename Kind = void>
class SpareBuffer {
 public:
  // An empty buffer, with the capacity the last call on this thread left.
  [[nodiscard]] static Buffer take() noexcept {
    Buffer buffer = std::move(spare());
    spare() = Buffer();
    buffer.clear();
    return buffer;
  }

  // Keeps `buffer`'s memory for the next take() on this thread when it is
  // small enough (and more than the spare already kept), and frees it
  // otherwise.
  static void give_back(Buffer buffer) noexcept {
    if (buffer.capacity() * sizeof(typename Buffer::value_type) > kSpareBufferBytes) return;
    if (buffer.capacity() <= spare().capacity()) return;
    buffer.clear();
    spare() = std::move(buffer);
  }

 private:
  static Buffer& spare() noexcept {
    thread_local Buffer buffer;
    return buffer;
  }
};

}  // namespace morvane::base
