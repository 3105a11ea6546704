#include "lib/selection_memo.h"

#include "base/internal_error.h"
#include "base/open_table.h"

namespace morvane {
namespace {

// Past this many recorded elements (16 MiB) pieces are no longer recorded:
// a call that matches that much is not made to hold it all twice.
constexpr std::size_t kMaxRecorded = std::size_t{1} << 22;

}  // namespace

std::optional<SelectionMemo::Selection> SelectionMemo::find(std::string_view piece, std::uint64_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].used(); i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.hash == hash && slot.piece == piece)
      return Selection{slot.specificity, std::span<const std::uint32_t>(maps_).subspan(slot.first, slot.count)};
  }
  return std::nullopt;
}

void SelectionMemo::begin(std::string_view piece, std::uint64_t hash, css::Specificity specificity) {
  check_invariant(maps_.size() < 0xFFFFFFFFu, "Size overflow");
  // Room for one selection of every element, so that recording the first
  // few pieces does not regrow it again and again.
  if (maps_.capacity() == 0) maps_.reserve(elements_);
  open_ = Slot{piece, hash, specificity, static_cast<std::uint32_t>(maps_.size()), 0};
}

void SelectionMemo::end() {
  if (maps_.size() > kMaxRecorded) {
    maps_.resize(open_.first);
    return;
  }
  open_.count = static_cast<std::uint32_t>(maps_.size() - open_.first);
  if ((recorded_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = open_.hash & mask;
  while (slots_[i].used()) i = (i + 1) & mask;
  slots_[i] = open_;
  ++recorded_;
}

void SelectionMemo::grow() {
  base::grow_open_table(slots_, 64, [](const Slot& s) { return s.used(); }, [](const Slot& s) { return s.hash; });
}

}  // namespace morvane
