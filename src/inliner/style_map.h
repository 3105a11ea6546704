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

  ElementStyleMap(std::span<StyleEntry> entries, std::span<const css::Declaration> declarations,
                  std::uint32_t run = 0)
      : entries_(entries), declarations_(declarations), run_(run) {}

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
  // The number of the run of entries it is a view of (below the StyleMap's
  // run_count()): maps of the same number share their entries.
  [[nodiscard]] std::uint32_t run() const { return run_; }

  // Stable sort by specificity, smallest first; equal specificities keep
  // their insertion order. Only once the map is complete: the StyleMap finds
  // entries by position.
  void sort_by_specificity();

 private:
  std::span<StyleEntry> entries_;
  std::span<const css::Declaration> declarations_;
  std::uint32_t run_;
};

// NodeId → ElementStyleMap, in insertion order, for the elements at least one
// rule matched. Property names are interned once into small numbers (equal
// bytes, equal numbers). The maps are built all at once by a
// StyleMapBuilder, element by element, into one flat run of entries: the
// serializer, which takes them in document order, reads them front to back.
// Elements whose maps came out the same share one run of entries, and the
// runs are numbered.
class StyleMap {
 public:
  StyleMap() = default;
  // Maps over `declarations`, which must outlive the StyleMap.
  explicit StyleMap(std::span<const css::Declaration> declarations);
  StyleMap(StyleMap&&) noexcept = default;
  StyleMap& operator=(StyleMap&&) noexcept = default;

  // The property number of declaration `d` (below property_count()).
  [[nodiscard]] std::uint32_t property_of(std::uint32_t d) const { return properties_[d]; }
  [[nodiscard]] std::uint32_t property_count() const { return property_count_; }

  // The element's map, if present.
  [[nodiscard]] std::optional<ElementStyleMap> find(html::NodeId element) const;
  // The element's map, which no further lookup returns, if present. Its
  // entries stay valid as long as the StyleMap; maps that share entries
  // are sorted alike, so sorting one sorts them all.
  [[nodiscard]] std::optional<ElementStyleMap> take(html::NodeId element);

  [[nodiscard]] std::size_t size() const { return live_; }
  // The number of distinct runs of entries the maps are views of.
  [[nodiscard]] std::uint32_t run_count() const { return static_cast<std::uint32_t>(runs_.size()); }
  [[nodiscard]] bool empty() const { return live_ == 0; }
  [[nodiscard]] std::span<const css::Declaration> declarations() const { return declarations_; }
  // About the bytes the maps add to the output as style attributes, for
  // sizing the output before it is written: every winner's name and raw
  // value with a separator, and the attribute around them.
  [[nodiscard]] std::size_t text_size() const { return text_size_ + order_.size() * 10; }

  // Visits (id, map) in insertion order, skipping taken maps.
  template <typename F>
  void for_each(F&& f) const {
    for (const std::uint32_t node : order_) {
      if (const std::uint32_t run = run_of_[node]; run != kAbsent) f(html::NodeId::new_(node), view(run));
    }
  }

 private:
  friend class StyleMapBuilder;
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  // A run of entries: entries_[first, first + size).
  struct Run {
    std::uint32_t first = 0;
    std::uint32_t size = 0;
  };

  [[nodiscard]] ElementStyleMap view(std::uint32_t run) const {
    return ElementStyleMap(std::span<StyleEntry>(entries_.get() + runs_[run].first, runs_[run].size), declarations_,
                           run);
  }

  std::span<const css::Declaration> declarations_;
  std::vector<std::uint32_t> properties_;  // by declaration
  // By declaration: the bytes its name and raw value add to a style
  // attribute, with a separator.
  std::vector<std::uint32_t> text_sizes_;
  std::uint32_t property_count_ = 0;

  std::vector<Run> runs_;  // by run number
  // By NodeId value: the number of the element's run, or kAbsent when it
  // has no map (or it was taken).
  std::vector<std::uint32_t> run_of_;
  // Every map's, element after element (entries_size_ of them); the views
  // that find() and take() hand out sort them in place.
  std::unique_ptr<StyleEntry[]> entries_;
  std::size_t entries_size_ = 0;
  std::vector<std::uint32_t> order_;  // NodeId values, in insertion order
  std::size_t live_ = 0;
  std::size_t text_size_ = 0;  // the text_sizes_ of every entry of every map
};

}  // namespace morvane
