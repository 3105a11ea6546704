#include "inliner/style_map.h"

#include <bit>
#include <cstring>

#include "base/open_table.h"

namespace morvane {
namespace {

// Arena chunks start small, for small documents, and double up to this many
// entries (256 KiB); a run longer than that gets a chunk of its own.
constexpr std::size_t kFirstChunk = 64;
constexpr std::size_t kLargestChunk = std::size_t{1} << 15;

// A property name as two words: its first and last eight bytes (overlapping
// in a name of eight to fifteen), four for a name of four to seven, or its
// bytes themselves. Names of up to sixteen bytes and the same length are
// the same name exactly when their words are equal.
struct NameWords {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;

  explicit NameWords(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    if (n >= 8) {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t first = 0;
      std::uint32_t last = 0;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + n - 4, 4);
      head = first;
      tail = last;
    } else {
      for (std::size_t i = 0; i < n; ++i) head = head << 8 | static_cast<unsigned char>(p[i]);
    }
  }
  friend bool operator==(const NameWords&, const NameWords&) = default;

  [[nodiscard]] std::uint64_t hash(std::size_t size) const {
    std::uint64_t h = (head ^ size) * 0x9E3779B97F4A7C15ull;
    h = (h ^ tail) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
  }
};

[[nodiscard]] bool same_name(std::string_view a, const NameWords& a_words, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() <= 16) return a_words == NameWords(b);
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

std::size_t index_hash(std::uint32_t map, std::uint32_t property) {
  std::uint64_t h = (std::uint64_t{map} << 32 | property) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

void ElementStyleMap::sort_by_specificity() {
  auto less = [](const StyleEntry& a, const StyleEntry& b) { return a.specificity() < b.specificity(); };
  if (std::is_sorted(entries_.begin(), entries_.end(), less)) return;
  if (entries_.size() > 32) {
    std::stable_sort(entries_.begin(), entries_.end(), less);
    return;
  }
  // Insertion sort: stable, and nothing to allocate for the usual few entries.
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    const StyleEntry entry = entries_[i];
    std::size_t j = i;
    for (; j > 0 && less(entry, entries_[j - 1]); --j) entries_[j] = entries_[j - 1];
    entries_[j] = entry;
  }
}

StyleMap::StyleMap(std::span<const css::Declaration> declarations)
    : declarations_(declarations), properties_(declarations.size()), next_chunk_(kFirstChunk) {
  check_invariant(declarations.size() < kAbsent, "Size overflow");
  // Names → numbers, open addressing over the distinct names seen so far,
  // at most half full. Stylesheets name a few hundred properties at most,
  // however many declarations they hold.
  struct Name {
    std::uint64_t hash = 0;
    std::string_view text;
    std::uint32_t number = kAbsent;
  };
  auto is_used = [](const Name& n) { return n.number != kAbsent; };
  auto hash_of = [](const Name& n) { return n.hash; };
  std::vector<Name> table(std::min<std::size_t>(std::bit_ceil(declarations.size() * 2 + 2), 256));
  for (std::size_t d = 0; d < declarations.size(); ++d) {
    const std::string_view name = declarations[d].name;
    const NameWords words(name);
    const std::uint64_t hash = words.hash(name.size());
    std::size_t mask = table.size() - 1;
    std::size_t i = hash & mask;
    while (is_used(table[i]) && !(table[i].hash == hash && same_name(name, words, table[i].text))) i = (i + 1) & mask;
    if (!is_used(table[i])) {
      if ((property_count_ + 1) * 2 > table.size()) {
        base::grow_open_table(table, 0, is_used, hash_of);
        mask = table.size() - 1;
        i = hash & mask;
        while (is_used(table[i])) i = (i + 1) & mask;
      }
      table[i] = Name{hash, name, property_count_++};
    }
    properties_[d] = table[i].number;
  }
}

std::uint32_t StyleMap::add_map(html::NodeId element) {
  const std::size_t key = element.value();
  if (maps_.empty()) {
    maps_.reserve(reserve_maps_);
    if (slots_.size() < reserve_slots_) slots_.resize(reserve_slots_, kAbsent);
  }
  if (key >= slots_.size()) slots_.resize(std::max(key + 1, slots_.size() * 2), kAbsent);
  check_invariant(maps_.size() < kAbsent && key < kAbsent, "Size overflow");
  const auto slot = static_cast<std::uint32_t>(maps_.size());
  slots_[key] = slot;
  maps_.push_back(Map{nullptr, 0, 0, 0, static_cast<std::uint32_t>(key), false, false});
  ++live_;
  return slot;
}

std::uint32_t StyleMap::indexed_position_of(std::uint32_t map, std::uint32_t property) {
  if (!maps_[map].indexed) index(map);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = index_hash(map, property) & mask;; i = (i + 1) & mask) {
    const IndexSlot& slot = index_[i];
    if (slot.map == kAbsent) return kAbsent;
    if (slot.map == map && slot.property == property) return slot.position;
  }
}

void StyleMap::replace(std::uint32_t map, std::uint32_t position, StyleEntry entry) {
  Map& m = maps_[map];
  if (m.shared) grow(m, m.size);
  text_size_ += text_size_of(entry.declaration) - text_size_of(m.entries[position].declaration);
  m.entries[position] = entry;
}

void StyleMap::push_slowly(std::uint32_t map, StyleEntry entry) {
  Map& m = maps_[map];
  if (m.size == m.capacity || m.shared) grow(m, std::size_t{m.size} + 1);
  m.entries[m.size] = entry;
  const std::uint32_t property = properties_[entry.declaration];
  m.properties |= property_bit(property);
  if (m.indexed) index_insert(map, property, m.size);
  ++m.size;
  text_size_ += text_size_of(entry.declaration);
}

void StyleMap::assign(std::uint32_t map, std::span<const StyleEntry> entries, std::uint32_t weight,
                      std::uint64_t share) {
  Map& m = maps_[map];
  check_invariant(m.size == 0 && !m.indexed && !m.shared, "Size overflow");
  if (entries.empty()) return;  // nothing to share: the map stays empty and its own
  if (share != 0 && share == last_assigned_.share) {
    // The same entries as the last map filled: use its run.
    Map& first = maps_[last_assigned_.map];
    first.shared = true;
    m.entries = first.entries;
    m.size = m.capacity = last_assigned_.size;
    m.properties = last_assigned_.properties;
    m.shared = true;
    text_size_ += last_assigned_.text_size;
    return;
  }
  if (entries.size() > m.capacity) grow(m, entries.size());
  std::size_t text_size = 0;
  std::uint64_t properties = 0;
  StyleEntry* out = m.entries;
  for (const StyleEntry& e : entries) {
    *out++ = StyleEntry{e.declaration, e.weight | weight};
    text_size += text_size_of(e.declaration);
    properties |= property_bit(properties_[e.declaration]);
  }
  m.size = static_cast<std::uint32_t>(entries.size());
  m.properties = properties;
  text_size_ += text_size;
  last_assigned_ = SharedRun{share, map, m.size, properties, text_size};
}

void StyleMap::grow(Map& map, std::size_t capacity) {
  check_invariant(capacity < kAbsent, "Size overflow");
  // Doubling, so that a map built one property at a time moves O(log n)
  // times; the first run is exactly what the first rule needs (most maps
  // of a document that its rules style once stay that way).
  if (map.size != 0) capacity = std::max<std::size_t>({capacity, std::size_t{map.size} * 2, 4});
  const auto [run, room] = allocate(std::min<std::size_t>(capacity, kAbsent - 1));
  std::copy_n(map.entries, map.size, run);
  // A shared run stays with the maps that still use it.
  if (!map.shared) release(map.entries, map.capacity);
  map.entries = run;
  map.capacity = static_cast<std::uint32_t>(room);
  map.shared = false;
}

std::pair<StyleEntry*, std::size_t> StyleMap::allocate(std::size_t capacity) {
  // A run given back whose capacity reaches the next power of two.
  const std::size_t wanted_class = std::bit_width(capacity - 1);
  if (wanted_class < free_runs_.size() && !free_runs_[wanted_class].empty()) {
    const FreeRun run = free_runs_[wanted_class].back();
    free_runs_[wanted_class].pop_back();
    return {run.run, run.capacity};
  }
  if (capacity >= kLargestChunk) {
    chunks_.push_back(std::make_unique_for_overwrite<StyleEntry[]>(capacity));
    return {chunks_.back().get(), capacity};
  }
  if (static_cast<std::size_t>(free_end_ - free_begin_) < capacity) {
    // The rest of the chunk is given back like any run.
    release(free_begin_, static_cast<std::size_t>(free_end_ - free_begin_));
    const std::size_t size = std::max(next_chunk_, capacity);
    next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
    chunks_.push_back(std::make_unique_for_overwrite<StyleEntry[]>(size));
    free_begin_ = chunks_.back().get();
    free_end_ = free_begin_ + size;
  }
  StyleEntry* run = free_begin_;
  free_begin_ += capacity;
  return {run, capacity};
}

void StyleMap::release(StyleEntry* run, std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t run_class = std::bit_width(capacity) - 1;
  if (run_class >= free_runs_.size()) free_runs_.resize(run_class + 1);
  free_runs_[run_class].push_back(FreeRun{run, capacity});
}

void StyleMap::index(std::uint32_t map) {
  Map& m = maps_[map];
  m.indexed = true;
  for (std::uint32_t i = 0; i < m.size; ++i) index_insert(map, properties_[m.entries[i].declaration], i);
}

void StyleMap::index_insert(std::uint32_t map, std::uint32_t property, std::uint32_t position) {
  if ((index_used_ + 1) * 2 > index_.size()) {
    std::vector<IndexSlot> old = std::move(index_);
    index_.assign(old.empty() ? 256 : old.size() * 2, IndexSlot{});
    const std::size_t mask = index_.size() - 1;
    for (const IndexSlot& slot : old) {
      if (slot.map == kAbsent) continue;
      std::size_t i = index_hash(slot.map, slot.property) & mask;
      while (index_[i].map != kAbsent) i = (i + 1) & mask;
      index_[i] = slot;
    }
  }
  const std::size_t mask = index_.size() - 1;
  std::size_t i = index_hash(map, property) & mask;
  while (index_[i].map != kAbsent) i = (i + 1) & mask;
  index_[i] = IndexSlot{map, property, position};
  ++index_used_;
}

std::optional<ElementStyleMap> StyleMap::find(html::NodeId element) const {
  const std::uint32_t slot = slot_of(element);
  if (slot == kAbsent) return std::nullopt;
  return view(maps_[slot]);
}

std::optional<ElementStyleMap> StyleMap::take(html::NodeId element) {
  const std::uint32_t slot = slot_of(element);
  if (slot == kAbsent) return std::nullopt;
  slots_[element.value()] = kAbsent;
  --live_;
  return view(maps_[slot]);
}

}  // namespace morvane
