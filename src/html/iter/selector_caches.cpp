/*
 * Remembers two kinds of answers for selector matching: the handle of a name, and where an element
 * stands among its siblings. A name missing from the handle table is looked up in the document's
 * atoms, and the outcome is stored even when no atom exists. A position request fills the whole
 * sibling run: one pass counts the elements, a second numbers them forwards, and a third derives
 * the positions from the end out of the finished totals.
 */
#include "html/iter/selector_caches.h"

#include <bit>

#include "base/hash.h"
#include "base/internal_error.h"
#include "base/open_table.h"
#include "base/short_text.h"

namespace morvane::html {

std::uint32_t NameHandles::of(std::string_view name, const Document& document) {
  const std::uint64_t hash = base::hash_short_text(name);
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].used; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == hash && base::same_short_text(std::string_view(texts_.data() + slot.offset, slot.length), name))
        return slot.handle;
    }
  }
  // Not asked for before: the table grows only now, so that a lookup costs
  // no check.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  // The mask is taken again here because growing changes the table's size. With 64 slots, 32 names
  // fit and the 33rd triggers growth, as 33 * 2 exceeds 64.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].used) i = (i + 1) & mask;
  const auto atom = document.atoms().find(name);
  check_invariant(texts_.size() + name.size() < 0xFFFFFFFFu, "Size overflow");
  // An offset stays valid when appending moves the text buffer; a pointer would not.
  slots_[i] = Slot{hash, static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(name.size()),
                   atom ? atom->id : css::kUnresolvedName, true};
  texts_.append(name);
  ++used_;
  return slots_[i].handle;
}

void NameHandles::grow() {
  base::grow_open_table(slots_, 64, [](const Slot& slot) { return slot.used; },
                        [](const Slot& slot) { return slot.hash; });
}

SelectorCaches::SelectorCaches(const Document& document) : document_(&document) {
  stack_.reserve(32);
}

// Needs a non-empty table and a nonzero stamp, both set up by fill_sibling_run. A slot with an
// older stamp counts as free and is overwritten.
std::uint32_t& SelectorCaches::type_count(const QualifiedName& name) {
  const std::size_t mask = types_.size() - 1;
  std::uint64_t h = (std::uint64_t{name.local.id} * 0x9E3779B97F4A7C15ull) ^
                    (std::uint64_t{name.ns.id} * 0xC2B2AE3D27D4EB4Full) ^ name.prefix.id;
  h ^= h >> 29;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    TypeSlot& slot = types_[i];
    if (slot.stamp != stamp_) {
      slot = TypeSlot{name, 0, stamp_};
      return slot.count;
    }
    if (slot.name == name) return slot.count;
  }
}

void SelectorCaches::fill_sibling_run(const Element& element) {
  const Document& doc = *document_;
  if (positions_.size() < doc.nodes.size()) positions_.resize(doc.nodes.size());
  // Every element of the run is filled below, so the run is walked once.
  NodeId first = element.node_id();
  while (doc[first].previous_sibling) first = *doc[first].previous_sibling;

  std::uint32_t total = 0;
  for (OptionalNodeId id = first; id; id = doc[*id].next_sibling) {
    if (doc[*id].data.element()) ++total;
  }
  // At most half full, so probing stays short and always ends.
  const std::size_t wanted = std::bit_ceil(std::size_t{total} * 2 + 2);
  if (types_.size() < wanted) {
    types_.assign(wanted, TypeSlot{});
    stamp_ = 0;
  }
  ++stamp_;
  if (stamp_ == 0) {  // wrapped: old stamps could match again
    types_.assign(types_.size(), TypeSlot{});
    stamp_ = 1;
  }

  std::uint32_t index = 0;
  for (OptionalNodeId id = first; id; id = doc[*id].next_sibling) {
    const ElementData* data = doc[*id].data.element();
    if (!data) continue;
    css::SiblingPositions& p = positions_[(*id).value()];
    // Numbering starts at 1, since sibling_positions reads 0 as not yet filled.
    p.index = ++index;
    p.of_type_index = ++type_count(data->name);
  }
  // The type counts are now totals. For div, p, div, the first div gets 3 - 1 + 1 = 3 from the
  // end, and 2 - 1 + 1 = 2 among its type.
  for (OptionalNodeId id = first; id; id = doc[*id].next_sibling) {
    const ElementData* data = doc[*id].data.element();
    if (!data) continue;
    css::SiblingPositions& p = positions_[(*id).value()];
    p.index_from_end = total - p.index + 1;
    p.of_type_index_from_end = type_count(data->name) - p.of_type_index + 1;
  }
}

}  // namespace morvane::html
