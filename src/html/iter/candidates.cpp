#include "html/iter/candidates.h"

#include <algorithm>

namespace morvane::html {

std::uint32_t Candidates::peek_in_next_range() {
  if (index_ == nullptr) return cursor_ < list_.size() ? list_[cursor_] : kDone;
  while (cursor_ < list_.size()) {
    const std::uint32_t position = list_[cursor_];
    if (position < range_end_) return position;
    // The next subtree with descendants that reaches past `position`:
    // those of the ancestors in between, and of ancestors nested in a
    // subtree already taken, end before it.
    std::uint32_t first = 0;
    for (;;) {
      if (ancestor_cursor_ == ancestors_.size()) {
        cursor_ = list_.size();
        return kDone;
      }
      const std::uint32_t ancestor = ancestors_[ancestor_cursor_++];
      const std::uint32_t end = index_->subtree_end(ancestor);
      if (end > position && end > ancestor + 1) {
        first = ancestor + 1;
        range_end_ = end;
        break;
      }
    }
    if (position < first) cursor_ = list_is_all_ ? first : first_at_or_after(first);
  }
  return kDone;
}

std::size_t Candidates::first_at_or_after(std::uint32_t position) const {
  // Galloping from the cursor: the subtrees come in order, most of them
  // close to the last.
  std::size_t low = cursor_;
  std::size_t step = 1;
  while (low + step < list_.size() && list_[low + step] < position) {
    low += step;
    step *= 2;
  }
  const auto begin = list_.begin() + static_cast<std::ptrdiff_t>(low);
  const auto end = list_.begin() + static_cast<std::ptrdiff_t>(std::min(low + step, list_.size()));
  return static_cast<std::size_t>(std::lower_bound(begin, end, position) - list_.begin());
}

}  // namespace morvane::html
