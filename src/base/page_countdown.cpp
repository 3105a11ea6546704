#include "base/page_countdown.h"

#include <unistd.h>

#include <algorithm>
#include <bit>

#include "base/release_pages.h"

namespace morvane::base {
namespace {

const std::uintptr_t kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
// Pages are a power of two: an index is a shift away.
const int kPageShift = std::countr_zero(kPage);

// Pages released at a time: fewer system calls than one per page, and still
// a small part of an array worth counting down.
constexpr std::size_t kReleasedRun = 32;

}  // namespace

PageCountdown::PageCountdown(const void* data, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  first_page_ = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first_page_) remaining_.assign((last - first_page_) >> kPageShift, 0);
  pending_.reserve(kReleasedRun);
}

PageCountdown::~PageCountdown() { release_pending(); }

PageCountdown::Pages PageCountdown::pages_of(const void* data, std::size_t bytes) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  if (remaining_.empty() || bytes == 0 || end <= first_page_) return {0, 0};
  const std::size_t first = begin <= first_page_ ? 0 : (begin - first_page_) >> kPageShift;
  const std::size_t past = std::min((end - first_page_ + kPage - 1) >> kPageShift, remaining_.size());
  return {std::min(first, past), past};
}

void PageCountdown::add(const void* data, std::size_t bytes) {
  const Pages pages = pages_of(data, bytes);
  for (std::size_t page = pages.first; page < pages.end; ++page) ++remaining_[page];
}

void PageCountdown::done(const void* data, std::size_t bytes) {
  const Pages pages = pages_of(data, bytes);
  for (std::size_t page = pages.first; page < pages.end; ++page) {
    if (--remaining_[page] != 0) continue;
    pending_.push_back(static_cast<std::uint32_t>(page));
    if (pending_.size() == kReleasedRun) release_pending();
  }
}

void PageCountdown::release_pending() {
  // Mostly in order already; each run of neighbouring pages is one call.
  std::sort(pending_.begin(), pending_.end());
  for (std::size_t i = 0; i < pending_.size();) {
    std::size_t j = i + 1;
    while (j < pending_.size() && pending_[j] == pending_[j - 1] + 1) ++j;
    release_pages(reinterpret_cast<const void*>(first_page_ + pending_[i] * kPage), (j - i) * kPage);
    i = j;
  }
  pending_.clear();
}

}  // namespace morvane::base
