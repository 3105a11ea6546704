#pragma once
// Gives back the pages of a large array as soon as everything on them has
// been read for the last time. Each record is counted once for every reader
// that will read it (add), and counted off when that reader is done with it
// (done); a page whose count reaches zero goes back to the system and reads
// as zeros from then on. Pages that some record never counts off simply stay.
//
// For arrays read once, mostly from front to back, while another buffer is
// filled: the two then do not both stay resident. Released pages are
// collected and handed to the system a run at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::base {

class PageCountdown {
 public:
  PageCountdown() = default;
  // Over the `bytes` bytes at `data`; only whole pages inside them are ever
  // released.
  PageCountdown(const void* data, std::size_t bytes);
  PageCountdown(PageCountdown&&) noexcept = default;
  PageCountdown& operator=(PageCountdown&&) noexcept = default;
  // Releases what is still pending.
  ~PageCountdown();

  // One more reader of each of `count` records of `size` bytes, one after
  // the other from `data` on (within the range).
  void add_each(const void* data, std::size_t count, std::size_t size);
  // One more reader of the `bytes` bytes at `data` (within the range).
  void add(const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    if (const std::size_t page = single_page(data, bytes); page != kSeveral) {
      ++remaining_[page];
    } else {
      add_across(data, bytes);
    }
  }
  // That reader is done with them.
  void done(const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    if (const std::size_t page = single_page(data, bytes); page != kSeveral) {
      count_off(page);
    } else {
      done_across(data, bytes);
    }
  }

 private:
  static constexpr std::size_t kSeveral = ~std::size_t{0};

  // The whole page that holds all of [data, data + bytes) (not empty), or
  // kSeveral when that is not one whole page of the range: the common case
  // of a record inside one page, in a few instructions.
  [[nodiscard]] std::size_t single_page(const void* data, std::size_t bytes) const {
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) - first_page_;  // wraps below the range
    const std::uintptr_t last = begin + bytes - 1;
    if (begin >= range_bytes_ || last >= range_bytes_ || (begin >> page_shift_) != (last >> page_shift_))
      return kSeveral;
    return begin >> page_shift_;
  }
  // The pages that [data, data + bytes) touches, as indices into remaining_.
  struct Pages {
    std::size_t first;
    std::size_t end;
  };
  [[nodiscard]] Pages pages_of(const void* data, std::size_t bytes) const;
  void add_across(const void* data, std::size_t bytes);
  void done_across(const void* data, std::size_t bytes);
  void count_off(std::size_t page) {
    if (--remaining_[page] != 0) return;
    pending_.push_back(static_cast<std::uint32_t>(page));
    if (pending_.size() == kReleasedRun) release_pending();
  }
  void release_pending();

  // Pages released at a time: fewer system calls than one per page, and
  // still a small part of an array worth counting down.
  static constexpr std::size_t kReleasedRun = 32;

  std::uintptr_t first_page_ = 0;  // address of the first whole page
  std::uintptr_t range_bytes_ = 0;  // bytes of the whole pages
  int page_shift_ = 0;
  std::vector<std::uint32_t> remaining_;  // per whole page: readers not done
  std::vector<std::uint32_t> pending_;    // pages counted down, not yet released
};

}  // namespace morvane::base
