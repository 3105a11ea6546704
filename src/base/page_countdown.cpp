/*
 * Keeps a count of outstanding readers for each whole page of an array and releases a page when
 * its count drops to zero. add_each and add_across raise the counts; done_across lowers them
 * through count_off, which queues finished pages until release_pending hands them over in runs.
 * Every add that touches a page must precede the done that would bring it to zero, or data still
 * to be read is lost.
 */
#include "base/page_countdown.h"

#include <algorithm>
#include <bit>

#include "base/release_pages.h"

namespace morvane::base {
namespace {

std::uintptr_t page_bytes() { return page_size(); }

}  // namespace

PageCountdown::PageCountdown(const void* data, std::size_t bytes)
    : page_shift_(std::countr_zero(page_bytes())) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  first_page_ = (begin + page_bytes() - 1) & ~(page_bytes() - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page_bytes() - 1);
  // With no whole page, range_bytes_ stays 0 and remaining_ empty, so later adds and dones change
  // nothing.
  if (last <= first_page_) return;
  range_bytes_ = last - first_page_;
  remaining_.assign(range_bytes_ >> page_shift_, 0);
  pending_.reserve(kReleasedRun);
}

PageCountdown::~PageCountdown() { release_pending(); }

PageCountdown::Pages PageCountdown::pages_of(const void* data, std::size_t bytes) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  if (remaining_.empty() || bytes == 0 || end <= first_page_) return {0, 0};
  const std::size_t first = begin <= first_page_ ? 0 : (begin - first_page_) >> page_shift_;
  // Rounded up, so a partly touched last page counts; the cap drops bytes beyond the whole pages.
  const std::size_t past = std::min((end - first_page_ + page_bytes() - 1) >> page_shift_, remaining_.size());
  return {std::min(first, past), past};
}

void PageCountdown::add_each(const void* data, std::size_t count, std::size_t size) {
  // Per page, the records that overlap it: counted page by page, not
  // record by record.
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  if (count == 0 || size == 0 || remaining_.empty()) return;
  const std::uintptr_t end = begin + count * size;
  for (std::size_t page = 0; page < remaining_.size(); ++page) {
    const std::uintptr_t page_begin = first_page_ + (page << page_shift_);
    const std::uintptr_t page_end = page_begin + page_bytes();
    if (page_end <= begin || page_begin >= end) continue;
    const std::uintptr_t from = std::max(page_begin, begin) - begin;
    const std::uintptr_t to = std::min(page_end, end) - begin;
    // Last overlapping record minus first, plus one. With 4096-byte pages and 24-byte records from
    // a page start, page 0 gets 4095 / 24 - 0 + 1 = 171; record 170 straddles the boundary and
    // counts on page 1 too.
    remaining_[page] += static_cast<std::uint32_t>((to - 1) / size - from / size + 1);
  }
}

void PageCountdown::add_across(const void* data, std::size_t bytes) {
  const Pages pages = pages_of(data, bytes);
  for (std::size_t page = pages.first; page < pages.end; ++page) ++remaining_[page];
}

void PageCountdown::done_across(const void* data, std::size_t bytes) {
  const Pages pages = pages_of(data, bytes);
  for (std::size_t page = pages.first; page < pages.end; ++page) count_off(page);
}

void PageCountdown::release_pending() {
  // Mostly in order already; each run of neighbouring pages is one call.
  std::sort(pending_.begin(), pending_.end());
  for (std::size_t i = 0; i < pending_.size();) {
    std::size_t j = i + 1;
    while (j < pending_.size() && pending_[j] == pending_[j - 1] + 1) ++j;
    // Pending pages 3, 4, 5 and 9 make two calls, of three pages and one.
    release_pages(reinterpret_cast<const void*>(first_page_ + (std::uintptr_t{pending_[i]} << page_shift_)),
                  (j - i) << page_shift_);
    i = j;
  }
  pending_.clear();
}

}  // namespace morvane::base
