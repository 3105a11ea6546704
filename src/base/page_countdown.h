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

  // One more reader of the `bytes` bytes at `data` (within the range).
  void add(const void* data, std::size_t bytes);
  // That reader is done with them.
  void done(const void* data, std::size_t bytes);

 private:
  // The pages that [data, data + bytes) touches, as indices into remaining_.
  struct Pages {
    std::size_t first;
    std::size_t end;
  };
  [[nodiscard]] Pages pages_of(const void* data, std::size_t bytes) const;
  void release_pending();

  std::uintptr_t first_page_ = 0;  // address of the first whole page
  std::vector<std::uint32_t> remaining_;  // per whole page: readers not done
  std::vector<std::uint32_t> pending_;    // pages counted down, not yet released
};

}  // namespace morvane::base
