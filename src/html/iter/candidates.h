#pragma once
// The candidates of one selector, handed out in position order: the
// positions of a list (a key's elements, or every element), optionally only
// those inside the subtree of an element of another list, the elements of a
// compound that must match an ancestor of the subject. A selector whose
// subject names a common element but whose ancestor names a rare class is
// then tried on the few subjects below that class, not on all of them.

#include <cstddef>
#include <cstdint>

#include "html/iter/element_index.h"

namespace morvane::html {

class Candidates {
 public:
  static constexpr std::uint32_t kDone = 0xFFFFFFFFu;

  Candidates() = default;
  // Every position of `list`.
  explicit Candidates(ElementIndex::Positions list) : list_(list) {}
  // The positions of `list` strictly inside the subtree of a position of
  // `ancestors`; the index must have subtrees_are_ranges(). `list` is
  // every element, 0, 1, 2, ..., when `list_is_all`.
  Candidates(ElementIndex::Positions list, bool list_is_all, ElementIndex::Positions ancestors,
             const ElementIndex& index)
      : list_(list), ancestors_(ancestors), index_(&index), list_is_all_(list_is_all), range_end_(0) {}

  // The next candidate, or kDone.
  [[nodiscard]] std::uint32_t peek() {
    if (cursor_ < list_.size() && list_[cursor_] < range_end_) [[likely]]
      return list_[cursor_];
    return peek_in_next_range();
  }
  void pop() { ++cursor_; }
  // The list entry `ahead` places after the next candidate, or kDone: what
  // is worth prefetching (it may fall outside the ranges).
  [[nodiscard]] std::uint32_t ahead(std::size_t ahead) const {
    return cursor_ + ahead < list_.size() ? list_[cursor_ + ahead] : kDone;
  }

 private:
  [[nodiscard]] std::uint32_t peek_in_next_range();
  // The index in list_, from the cursor on, of the first entry not below
  // `position` (the list's size when there is none).
  [[nodiscard]] std::size_t first_at_or_after(std::uint32_t position) const;

  ElementIndex::Positions list_;
  ElementIndex::Positions ancestors_;
  const ElementIndex* index_ = nullptr;  // set when narrowed to subtrees
  bool list_is_all_ = false;
  std::size_t cursor_ = 0;               // into list_
  std::size_t ancestor_cursor_ = 0;      // the next ancestor whose subtree is not yet taken
  std::uint32_t range_end_ = kDone;      // candidates below this are inside the current subtree
};

}  // namespace morvane::html
