#pragma once
// Growing an open-addressed hash table with linear probing: the layout of the
// per-call tables that map names, values and texts to small records.

#include <cstddef>
#include <utility>
#include <vector>

namespace morvane::base {

// Doubles `slots` (to `first_size` when empty; sizes stay powers of two) and
// puts every used slot back at its first free place from `hash_of(slot)`.
template <typename Slot, typename IsUsed, typename HashOf>
void grow_open_table(std::vector<Slot>& slots, std::size_t first_size, IsUsed&& is_used, HashOf&& hash_of) {
  std::vector<Slot> old = std::move(slots);
  slots.assign(old.empty() ? first_size : old.size() * 2, Slot{});
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (!is_used(slot)) continue;
    std::size_t i = static_cast<std::size_t>(hash_of(slot)) & mask;
    while (is_used(slots[i])) i = (i + 1) & mask;
    slots[i] = slot;
  }
}

}  // namespace morvane::base
