#pragma once
// Spare capacity for the large buffers that every call fills and drops again
// (the node arena, the output, the input's UTF-8 copy): the memory one call
// gives back serves the next call on the same thread, instead of going back
// to the system and being faulted in, page by page, on the next call.
//
// Two tiers, one buffer per kind and thread in each (or a few, for a kind
// that asks for more):
// - up to kSpareBufferBytes a buffer is always kept;
// - a larger one is kept while calls keep needing it: the first call to give
//   it back after kLargeSpareIdle in which no call used more than half of it
//   releases it, and the large buffers of one thread together never hold
//   more than kLargeSpareBytes of written memory, those of all threads
//   together never more than kLargeSpareProcessBytes.
// So a thread keeps at most a few small buffers of each kind and
// kLargeSpareBytes besides, the process at most kLargeSpareProcessBytes of
// large ones however many pool and worker threads it runs, and a huge
// document pins its memory only until the thread's first call after
// kLargeSpareIdle that does not need it.
//
// The buffers are per thread (pool threads and worker threads each have
// their own); only the process-wide count is shared, as one atomic. The
// add-on is never unloaded, so the thread-local buffers live as long as
// their threads.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

namespace morvane::base {

inline constexpr std::size_t kSpareBufferBytes = std::size_t{1} << 20;
inline constexpr std::size_t kLargeSpareBytes = std::size_t{64} << 20;
inline constexpr std::size_t kLargeSpareProcessBytes = std::size_t{192} << 20;
inline constexpr std::chrono::milliseconds kLargeSpareIdle{2000};

// The written bytes that this thread's large spare buffers hold, all kinds
// together.
[[nodiscard]] inline std::size_t& large_spare_bytes() noexcept {
  thread_local std::size_t bytes = 0;
  return bytes;
}

// The written bytes that the large spare buffers of all threads hold.
[[nodiscard]] inline std::atomic<std::size_t>& process_large_spare_bytes() noexcept {
  static std::atomic<std::size_t> bytes{0};
  return bytes;
}

// Counts `bytes` more in the process-wide budget, or nothing and false when
// they do not fit.
[[nodiscard]] inline bool claim_process_large_spare(std::size_t bytes) noexcept {
  std::atomic<std::size_t>& held = process_large_spare_bytes();
  std::size_t now_held = held.load(std::memory_order_relaxed);
  do {
    if (bytes > kLargeSpareProcessBytes - now_held) return false;
  } while (!held.compare_exchange_weak(now_held, now_held + bytes, std::memory_order_relaxed));
  return true;
}

// The kinds that keep a large buffer on this thread, each by the function
// that frees it.
struct LargeSpareKinds {
  static constexpr std::size_t kMost = 16;
  std::array<void (*)() noexcept, kMost> release{};
  std::size_t count = 0;
};
[[nodiscard]] inline LargeSpareKinds& large_spare_kinds() noexcept {
  thread_local LargeSpareKinds kinds;
  return kinds;
}

// Frees every large buffer this thread keeps: for a call about to need
// fresh memory of that order, which the kept buffers would otherwise add to.
inline void release_large_spares() noexcept {
  const LargeSpareKinds& kinds = large_spare_kinds();
  for (std::size_t i = 0; i < kinds.count; ++i) kinds.release[i]();
}

// `Buffer` is a std::vector or std::basic_string; `Kind` tells apart two
// uses of one buffer type. A kind keeps up to `kKept` buffers per thread:
// more than one for buffers that come back in bunches (those of results that
// JavaScript strings held, given back when a collection frees the strings).
template <typename Buffer, typename Kind = void, std::size_t kKept = 1>
class SpareBuffer {
 public:
  using Clock = std::chrono::steady_clock;
  static_assert(kKept >= 1);

  // An empty buffer: the largest that this thread keeps of the kind, or one
  // without capacity.
  [[nodiscard]] static Buffer take() noexcept {
    Slot& slot = spare();
    Kept& kept = *std::max_element(slot.kept.begin(), slot.kept.end(), [](const Kept& a, const Kept& b) {
      return a.buffer.capacity() < b.buffer.capacity();
    });
    slot.lent = Lent{kept.buffer.data(), kept.written, kept.needed};
    forget(kept);
    Buffer buffer;
    buffer.swap(kept.buffer);
    buffer.clear();
    return buffer;
  }

  // Keeps `buffer`'s memory for a later take() on this thread when the
  // policy above allows (and it is more than the smallest kept buffer, which
  // it then replaces), and frees it otherwise. `buffer`'s size is what this
  // call used of it. `at` is the time now; only a large buffer needs it, so
  // the clock is read only for one.
  static void give_back(Buffer buffer, std::optional<Clock::time_point> at = std::nullopt) noexcept {
    // Nothing to keep (a moved-from buffer, which a string leaves with its
    // inline capacity): the thread's slot is not even looked up.
    if (buffer.capacity() <= Buffer().capacity()) return;
    Slot& slot = spare();
    Kept& kept = *std::min_element(slot.kept.begin(), slot.kept.end(), [](const Kept& a, const Kept& b) {
      return a.buffer.capacity() < b.buffer.capacity();
    });
    if (buffer.capacity() <= kept.buffer.capacity()) return;
    const std::size_t capacity = bytes(buffer.capacity());
    const std::size_t used = bytes(buffer.size());
    // The buffer taken last comes back with its pages written up to its
    // mark; any other starts afresh.
    const Lent lent = std::exchange(slot.lent, Lent{});
    const bool returning = buffer.data() == lent.data;
    const std::size_t written = returning ? std::max(lent.written, used) : used;
    forget(kept);
    free(kept.buffer);
    if (capacity > kSpareBufferBytes) {
      const Clock::time_point now = at ? *at : Clock::now();
      const Clock::time_point needed = used * 2 > capacity || !returning ? now : lent.needed;
      if (now - needed >= kLargeSpareIdle || written > kLargeSpareBytes - large_spare_bytes() || !listed(slot) ||
          !claim_process_large_spare(written))
        return;
      large_spare_bytes() += written;
      kept.written = written;
      kept.needed = needed;
    }
    buffer.clear();
    kept.buffer.swap(buffer);
  }

 private:
  // What take() handed out last, until it comes back.
  struct Lent {
    const void* data = nullptr;
    std::size_t written = 0;
    Clock::time_point needed;
  };
  struct Kept {
    Buffer buffer;
    // For a large buffer: its written bytes (counted in large_spare_bytes)
    // and when a call last used more than half of it.
    std::size_t written = 0;
    Clock::time_point needed;
  };
  struct Slot {
    std::array<Kept, kKept> kept;
    Lent lent;
    bool listed = false;
    // A thread that exits takes its buffers with it.
    ~Slot() {
      for (const Kept& k : kept) process_large_spare_bytes().fetch_sub(k.written, std::memory_order_relaxed);
    }
  };

  static constexpr std::size_t bytes(std::size_t count) { return count * sizeof(typename Buffer::value_type); }

  // Frees the kept buffers that are large ones.
  static void release_large() noexcept {
    for (Kept& kept : spare().kept) {
      if (bytes(kept.buffer.capacity()) <= kSpareBufferBytes) continue;
      forget(kept);
      free(kept.buffer);
    }
  }

  // Whether release_large_spares() reaches this kind on this thread.
  static bool listed(Slot& slot) noexcept {
    if (slot.listed) return true;
    LargeSpareKinds& kinds = large_spare_kinds();
    if (kinds.count == LargeSpareKinds::kMost) return false;
    kinds.release[kinds.count++] = &release_large;
    slot.listed = true;
    return true;
  }

  // Frees the buffer's memory (assigning an empty string would keep it).
  static void free(Buffer& buffer) noexcept { Buffer().swap(buffer); }

  // Ends the accounting of a kept buffer, which is leaving its place.
  static void forget(Kept& kept) noexcept {
    // Small buffers are not counted: no thread-local or atomic to touch.
    if (kept.written == 0) return;
    large_spare_bytes() -= kept.written;
    process_large_spare_bytes().fetch_sub(kept.written, std::memory_order_relaxed);
    kept.written = 0;
  }

  static Slot& spare() noexcept {
    thread_local Slot slot;
    // The address goes through an empty asm, which the compiler cannot see
    // into: it then keeps the address instead of finding it again (a call
    // into the dynamic linker, for the variable and for its guard) wherever
    // the slot is used.
    Slot* address = &slot;
    asm("" : "+r"(address));
    return *address;
  }
};

}  // namespace morvane::base
