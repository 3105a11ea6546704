#pragma once
// The elements that each selector piece of one call selected, by the piece's
// text: stylesheets repeat pieces from rule to rule (`td`, `.footer a`), and
// the same text, in the same document, selects the same elements in the same
// order whatever rule it stands in. A repeated piece is then applied from
// the record, without being parsed or matched again.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "css/specificity.h"

namespace morvane {

class SelectionMemo {
 public:
  // `elements`: how many elements the document has, what one piece can
  // select at most.
  explicit SelectionMemo(std::size_t elements) : elements_(elements) {}

  struct Selection {
    css::Specificity specificity;
    std::span<const std::uint32_t> elements;  // the elements' NodeId values, in selection order
  };

  // What `piece` (with hash `hash`) selected when it was recorded, if it was.
  [[nodiscard]] std::optional<Selection> find(std::string_view piece, std::uint64_t hash) const;

  // Records the selection of `piece`: begin(), add() for each element in
  // order, then end(), before any other piece is recorded. `piece` must
  // outlive the memo.
  void begin(std::string_view piece, std::uint64_t hash, css::Specificity specificity);
  void add(std::uint32_t element) { maps_.push_back(element); }
  void end();

 private:
  // A recorded piece (a free slot has no piece text) and its maps_[first,
  // first + count).
  struct Slot {
    std::string_view piece;
    std::uint64_t hash = 0;
    css::Specificity specificity = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    [[nodiscard]] bool used() const { return piece.data() != nullptr; }
  };
  void grow();

  std::size_t elements_;
  std::vector<std::uint32_t> maps_;
  std::vector<Slot> slots_;  // open addressing, at most half full
  std::size_t recorded_ = 0;
  Slot open_;  // the one being recorded
};

}  // namespace morvane
