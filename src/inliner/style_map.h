#pragma once
// The winning declarations per element, as rule application records them and
// the serializer consumes them. An entry names the winning declaration by its
// index in the stylesheet's declaration list, whose names and values (views
// into the call's combined CSS text, or the list's decoded names) outlive
// the maps; the serializer reads them from there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/internal_error.h"
#include "base/white_space.h"
#include "css/specificity.h"
#include "css/stylesheet.h"
#include "html/node/node.h"

namespace morvane {

// A declaration value is important when, after its trailing white space is
// removed, it ends with exactly "!important" (lower case, nothing between
// "!" and the word).
[[nodiscard]] constexpr bool is_important_value(std::string_view value) {
  return value.substr(0, base::trimmed_end(value)).ends_with("!important");
}

// The current winner for one property of one element.
struct StyleEntry {
  static constexpr std::uint32_t kImportant = 1u << 31;

  std::uint32_t declaration;  // index into the stylesheet's declaration list
  // The Specificity (bits 0-29) with kImportant set when the value is
  // important (is_important_value): importance outranks specificity, so of
  // two weights the larger wins, and an equal one wins by coming later.
  std::uint32_t weight;

  [[nodiscard]] css::Specificity specificity() const { return weight & ~kImportant; }
  [[nodiscard]] bool important() const { return (weight & kImportant) != 0; }
};

// One element's map from property name to entry, in insertion order: a view
// of its entries in the StyleMap that holds them, with the declaration list
// their names and values come from. Replacing an entry keeps its position;
// the name is read from the winning declaration, and every declaration of a
// property carries the same name bytes.
class ElementStyleMap {
 public:
  struct Item {
    std::string_view name;
    std::string_view value;
    css::Specificity specificity;
    bool important;
    std::uint32_t declaration;
  };

  ElementStyleMap(std::span<StyleEntry> entries, std::span<const css::Declaration> declarations)
      : entries_(entries), declarations_(declarations) {}

  class Iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const StyleEntry* entry, const css::Declaration* declarations)
        : entry_(entry), declarations_(declarations) {}
    Item operator*() const {
      const css::Declaration& d = declarations_[entry_->declaration];
      return Item{d.name, d.value, entry_->specificity(), entry_->important(), entry_->declaration};
    }
    Iterator& operator++() {
      ++entry_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++entry_;
      return old;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const StyleEntry* entry_ = nullptr;
    const css::Declaration* declarations_ = nullptr;
  };

  [[nodiscard]] Iterator begin() const { return Iterator(entries_.data(), declarations_.data()); }
  [[nodiscard]] Iterator end() const { return Iterator(entries_.data() + entries_.size(), declarations_.data()); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::span<const StyleEntry> entries() const { return entries_; }
  [[nodiscard]] std::span<const css::Declaration> declarations() const { return declarations_; }

  // Stable sort by specificity, smallest first; equal specificities keep
  // their insertion order. Only once the map is complete: the StyleMap finds
  // entries by position.
  void sort_by_specificity();

 private:
  std::span<StyleEntry> entries_;
  std::span<const css::Declaration> declarations_;
};

// NodeId → ElementStyleMap, in insertion order, for the elements at least one
// rule matched. Property names are interned once into small numbers (equal
// bytes, equal numbers), so a lookup compares integers: a short scan of the
// element's entries, or, for the few maps that grow large, one hash index
// over all maps. Every map's entries are one run in an arena of chunks,
// moved to a larger run (the old one reused by others) as the map grows, so
// there is no allocation per element and nothing is copied when the arena
// grows. The elements that a rule's selector piece is first to style all get
// the same entries: they share one run until one of them changes it, when
// that one is given a copy of its own.
class StyleMap {
 public:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  StyleMap() = default;
  // Maps over `declarations`, which must outlive the StyleMap.
  explicit StyleMap(std::span<const css::Declaration> declarations);
  StyleMap(StyleMap&&) noexcept = default;
  StyleMap& operator=(StyleMap&&) noexcept = default;

  // Room for maps of `elements` elements whose NodeId values stay below
  // `nodes`, taken when the first map is added (a call whose rules match
  // nothing takes none).
  void reserve(std::size_t elements, std::size_t nodes) {
    reserve_maps_ = elements;
    reserve_slots_ = nodes;
  }

  // The property number of declaration `d` (below property_count()).
  [[nodiscard]] std::uint32_t property_of(std::uint32_t d) const { return properties_[d]; }
  [[nodiscard]] std::uint32_t property_count() const { return property_count_; }

  // The number of `element`'s map, appending an empty map when it has none.
  [[nodiscard]] std::uint32_t map_of(html::NodeId element) {
    const std::uint32_t slot = slot_of(element);
    return slot != kAbsent ? slot : add_map(element);
  }
  [[nodiscard]] std::size_t size_of(std::uint32_t map) const { return maps_[map].size; }
  // Where `map` holds `property`, or kAbsent.
  [[nodiscard]] std::uint32_t position_of(std::uint32_t map, std::uint32_t property) {
    const Map& m = maps_[map];
    if ((m.properties & property_bit(property)) == 0) return kAbsent;
    if (m.indexed || m.size > kScanLimit) return indexed_position_of(map, property);
    for (std::uint32_t i = 0; i < m.size; ++i) {
      if (properties_[m.entries[i].declaration] == property) return i;
    }
    return kAbsent;
  }
  [[nodiscard]] StyleEntry entry(std::uint32_t map, std::uint32_t position) const {
    return maps_[map].entries[position];
  }
  // Makes `entry` the winner at `position` (of the same property).
  void replace(std::uint32_t map, std::uint32_t position, StyleEntry entry);
  // Appends the entry of a property that `map` does not hold yet.
  void push(std::uint32_t map, StyleEntry entry) {
    Map& m = maps_[map];
    if (m.size == m.capacity || m.shared || m.indexed) [[unlikely]] {
      push_slowly(map, entry);
      return;
    }
    m.entries[m.size++] = entry;
    m.properties |= property_bit(properties_[entry.declaration]);
    text_size_ += text_size_of(entry.declaration);
  }
  // Fills an empty map with entries of distinct properties, each with
  // `weight` added to its own. Maps filled one after another with the same
  // `share` (not 0) get the same entries, and share them.
  void assign(std::uint32_t map, std::span<const StyleEntry> entries, std::uint32_t weight, std::uint64_t share);

  // The element's map, if present.
  [[nodiscard]] std::optional<ElementStyleMap> find(html::NodeId element) const;
  // The element's map, which no further lookup returns, if present. Its
  // entries stay valid as long as the StyleMap; maps that share entries
  // are sorted alike, so sorting one sorts them all.
  [[nodiscard]] std::optional<ElementStyleMap> take(html::NodeId element);

  [[nodiscard]] std::size_t size() const { return live_; }
  [[nodiscard]] bool empty() const { return live_ == 0; }
  [[nodiscard]] std::span<const css::Declaration> declarations() const { return declarations_; }
  // About the bytes the maps add to the output as style attributes, for
  // sizing the output before it is written: every winner's name and raw
  // value with a separator, and the attribute around them.
  [[nodiscard]] std::size_t text_size() const { return text_size_ + maps_.size() * 10; }

  // Visits (id, map) in insertion order, skipping taken maps.
  template <typename F>
  void for_each(F&& f) const {
    for (const Map& map : maps_) {
      const html::NodeId id = html::NodeId::new_(map.node);
      if (slot_of(id) != kAbsent) f(id, view(map));
    }
  }

 private:
  // Maps that grow past this many entries are found through the index.
  static constexpr std::uint32_t kScanLimit = 16;

  struct Map {
    StyleEntry* entries = nullptr;
    // Bit (property % 64) of every property held: a property whose bit is
    // clear is absent without a scan (exact while there are at most 64).
    std::uint64_t properties = 0;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t node = 0;  // the element's NodeId value
    bool indexed = false;    // its entries are in index_
    bool shared = false;     // other maps use `entries` too: copy before changing
  };
  // (map, property) → position of the entry in the map's run.
  struct IndexSlot {
    std::uint32_t map = kAbsent;
    std::uint32_t property = 0;
    std::uint32_t position = 0;
  };
  // The run that the last assign() filled, for the maps that follow it.
  struct SharedRun {
    std::uint64_t share = 0;
    std::uint32_t map = kAbsent;  // its first map
    std::uint32_t size = 0;
    std::uint64_t properties = 0;
    std::size_t text_size = 0;
  };

  [[nodiscard]] std::uint32_t slot_of(html::NodeId id) const {
    return id.value() < slots_.size() ? slots_[id.value()] : kAbsent;
  }
  [[nodiscard]] ElementStyleMap view(const Map& map) const {
    return ElementStyleMap(std::span<StyleEntry>(map.entries, map.size), declarations_);
  }
  [[nodiscard]] static std::uint64_t property_bit(std::uint32_t property) {
    return std::uint64_t{1} << (property % 64);
  }
  [[nodiscard]] std::size_t text_size_of(std::uint32_t d) const {
    return declarations_[d].name.size() + declarations_[d].value.size() + 3;
  }
  [[nodiscard]] std::uint32_t add_map(html::NodeId element);
  [[nodiscard]] std::uint32_t indexed_position_of(std::uint32_t map, std::uint32_t property);
  void push_slowly(std::uint32_t map, StyleEntry entry);
  // Moves the map to a run of at least `capacity` entries of its own.
  void grow(Map& map, std::size_t capacity);
  [[nodiscard]] std::pair<StyleEntry*, std::size_t> allocate(std::size_t capacity);
  void release(StyleEntry* run, std::size_t capacity);
  void index(std::uint32_t map);
  void index_insert(std::uint32_t map, std::uint32_t property, std::uint32_t position);

  std::span<const css::Declaration> declarations_;
  std::vector<std::uint32_t> properties_;  // by declaration
  std::uint32_t property_count_ = 0;

  std::size_t reserve_maps_ = 0;
  std::size_t reserve_slots_ = 0;
  std::vector<Map> maps_;             // insertion order
  std::vector<std::uint32_t> slots_;  // by NodeId value: index into maps_, or kAbsent
  std::size_t live_ = 0;
  std::size_t text_size_ = 0;  // text_size_of every entry of every map
  SharedRun last_assigned_;

  // The arena: chunks that never move, filled from the front.
  std::vector<std::unique_ptr<StyleEntry[]>> chunks_;
  StyleEntry* free_begin_ = nullptr;
  StyleEntry* free_end_ = nullptr;
  std::size_t next_chunk_ = 0;
  // Runs given back, by the power of two their capacity reaches.
  struct FreeRun {
    StyleEntry* run;
    std::size_t capacity;
  };
  std::vector<std::vector<FreeRun>> free_runs_;

  std::vector<IndexSlot> index_;  // open addressing, at most half full
  std::size_t index_used_ = 0;
};

}  // namespace morvane
