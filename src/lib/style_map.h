#pragma once
// The winning declarations per element, as rule application records them and
// the serializer consumes them. Names and values are views into the call's
// combined CSS text (or the declaration list's decoded names), which outlive
// the maps.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css/specificity.h"
#include "html/node/node.h"

namespace morvane {

struct StyleEntry {
  css::Specificity specificity = 0;
  std::string_view value;
};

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
// rule matched.
class StyleMap {
 public:
  StyleMap() = default;
  explicit StyleMap(std::size_t capacity) {
    maps_.reserve(capacity);
    index_.reserve(capacity);
  }

  // The element's map, appending an empty one with `capacity` room if absent.
  ElementStyleMap& get_or_insert(html::NodeId id, std::size_t capacity) {
    auto [it, inserted] = index_.try_emplace(id.value(), maps_.size());
    if (inserted) maps_.emplace_back(id, ElementStyleMap(capacity));
    return *maps_[it->second].second;
  }

  [[nodiscard]] const ElementStyleMap* find(html::NodeId id) const {
    auto it = index_.find(id.value());
    if (it == index_.end()) return nullptr;
    const auto& slot = maps_[it->second].second;
    return slot ? &*slot : nullptr;
  }

  // Removes the element's map and hands it over, if present.
  [[nodiscard]] std::optional<ElementStyleMap> take(html::NodeId id) {
    auto it = index_.find(id.value());
    if (it == index_.end()) return std::nullopt;
    std::optional<ElementStyleMap> taken = std::move(maps_[it->second].second);
    maps_[it->second].second.reset();
    index_.erase(it);
    return taken;
  }

  [[nodiscard]] std::size_t size() const { return index_.size(); }
  [[nodiscard]] bool empty() const { return index_.empty(); }

  // Visits (id, map) in insertion order, skipping taken entries.
  template <typename F>
  void for_each(F&& f) const {
    for (const auto& [id, map] : maps_)
      if (map) f(id, *map);
  }

 private:
  std::vector<std::pair<html::NodeId, std::optional<ElementStyleMap>>> maps_;
  std::unordered_map<std::size_t, std::size_t> index_;
};

}  // namespace morvane
