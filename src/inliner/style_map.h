#pragma once
// The winning declarations per element, as rule application records them and
// the serializer consumes them. Names and values are views into the call's
// combined CSS text (or the declaration list's decoded names), which outlive
// the maps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/internal_error.h"
#include "base/white_space.h"
#include "css/specificity.h"
#include "html/node/node.h"

namespace morvane {

struct StyleEntry {
  css::Specificity specificity = 0;
  std::string_view value;
  // Whether `value` ends with the "!important" marker (is_important_value);
  // cached by rule application so a contested property is not re-scanned.
  // It fits in the padding after `specificity`.
  bool important = false;
};

// A declaration value is important when, after its trailing white space is
// removed, it ends with exactly "!important" (lower case, nothing between
// "!" and the word).
[[nodiscard]] constexpr bool is_important_value(std::string_view value) {
  return value.substr(0, base::trimmed_end(value)).ends_with("!important");
}

// Property name → entry, in insertion order. Replacing an entry keeps its
// position and the name as first stored. Most elements carry a handful of
// properties, so lookup scans the entries; a hash index is built only for
// large maps.
class ElementStyleMap {
 public:
  struct Item {
    std::string_view name;
    StyleEntry entry;
  };

  ElementStyleMap() = default;
  explicit ElementStyleMap(std::size_t capacity) { items_.reserve(capacity); }

  [[nodiscard]] StyleEntry* find(std::string_view name) {
    if (!index_.empty()) {
      auto it = index_.find(name);
      return it == index_.end() ? nullptr : &items_[it->second].entry;
    }
    for (Item& item : items_)
      if (item.name == name) return &item.entry;
    return nullptr;
  }

  // Appends a property that is not present yet.
  void push(std::string_view name, StyleEntry entry) {
    items_.push_back(Item{name, entry});
    if (!index_.empty()) {
      index_.emplace(name, items_.size() - 1);
    } else if (items_.size() > kIndexThreshold) {
      rebuild_index();
    }
  }

  // Stable sort by specificity, smallest first; equal specificities keep
  // their insertion order.
  void sort_by_specificity() {
    if (items_.size() < 2) return;
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return a.entry.specificity < b.entry.specificity; });
    if (!index_.empty()) rebuild_index();
  }

  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  [[nodiscard]] const std::vector<Item>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr std::size_t kIndexThreshold = 16;
  void rebuild_index() {
    index_.clear();
    index_.reserve(items_.size() * 2);
    for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].name, i);
  }
  std::vector<Item> items_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// NodeId → ElementStyleMap, in insertion order, for the elements at least one
// rule matched. Node ids are dense arena indices, so the lookup is a plain
// array indexed by id (grown on demand) rather than a hash table: rule
// application looks an element up once per match.
class StyleMap {
 public:
  StyleMap() = default;
  explicit StyleMap(std::size_t capacity) { maps_.reserve(capacity); }

  // The element's map, appending an empty one with `capacity` room if absent.
  ElementStyleMap& get_or_insert(html::NodeId id, std::size_t capacity) {
    const std::size_t key = id.value();
    if (key >= slots_.size()) slots_.resize(std::max(key + 1, slots_.size() * 2), kNone);
    std::uint32_t& slot = slots_[key];
    if (slot == kNone) {
      check_invariant(maps_.size() < kNone, "Size overflow");
      slot = static_cast<std::uint32_t>(maps_.size());
      maps_.emplace_back(id, ElementStyleMap(capacity));
      ++live_;
    }
    return *maps_[slot].second;
  }

  [[nodiscard]] const ElementStyleMap* find(html::NodeId id) const {
    const std::uint32_t slot = slot_of(id);
    return slot == kNone ? nullptr : &*maps_[slot].second;
  }

  // Removes the element's map and hands it over, if present.
  [[nodiscard]] std::optional<ElementStyleMap> take(html::NodeId id) {
    const std::uint32_t slot = slot_of(id);
    if (slot == kNone) return std::nullopt;
    std::optional<ElementStyleMap> taken = std::move(maps_[slot].second);
    maps_[slot].second.reset();
    slots_[id.value()] = kNone;
    --live_;
    return taken;
  }

  [[nodiscard]] std::size_t size() const { return live_; }
  [[nodiscard]] bool empty() const { return live_ == 0; }

  // Visits (id, map) in insertion order, skipping taken entries.
  template <typename F>
  void for_each(F&& f) const {
    for (const auto& [id, map] : maps_)
      if (map) f(id, *map);
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  [[nodiscard]] std::uint32_t slot_of(html::NodeId id) const {
    return id.value() < slots_.size() ? slots_[id.value()] : kNone;
  }
  std::vector<std::pair<html::NodeId, std::optional<ElementStyleMap>>> maps_;
  std::vector<std::uint32_t> slots_;  // by NodeId value: index into maps_, or kNone
  std::size_t live_ = 0;
};

}  // namespace morvane
