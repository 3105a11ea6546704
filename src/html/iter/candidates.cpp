#include "html/iter/candidates.h"

#include <algorithm>

namespace morvane::html {

std::uint32_t Candidates::peek_in_next_range() {
  if (index_ == nullptr) return cursor_ < list_.size() ? list_[cursor_] : kDone;
  while (cursor_ < list_.size()) {
    const std::uint32_t position = list_[cursor_];
    if (position < range_end_) return position;
    // The next subtree that reaches past `position`: those of the
    // ancestors in between, and of ancestors nested in a subtree already
    // taken, end before it.
    std::uint32_t first = 0;
    for (;;) {
      if (ancestor_cursor_ == ancestors_.size()) {
        cursor_ = list_.size();
        return kDone;
      }
      const std::uint32_t ancestor = ancestors_[ancestor_cursor_++];
      if (index_->subtree_end(ancestor) > position) {
        first = ancestor + 1;
        range_end_ = index_->subtree_end(ancestor);
        break;
      }
    }
    if (position < first) {
      if (list_is_all_) {
        cursor_ = first;
      } else {
        cursor_ = static_cast<std::size_t>(
            std::lower_bound(list_.begin() + static_cast<std::ptrdiff_t>(cursor_), list_.end(), first) -
            list_.begin());
      }
    }
  }
  return kDone;
}

}  // namespace morvane::html
