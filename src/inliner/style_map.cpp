#include "inliner/style_map.h"

#include <bit>
#include <cstring>

#include "base/open_table.h"

namespace morvane {
namespace {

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
    : declarations_(declarations), properties_(declarations.size()), text_sizes_(declarations.size()) {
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
    text_sizes_[d] = static_cast<std::uint32_t>(
        std::min<std::size_t>(name.size() + declarations[d].value.size() + 3, std::uint32_t{0xFFFFFFFFu}));
  }
}

std::optional<ElementStyleMap> StyleMap::find(html::NodeId element) const {
  if (element.value() >= run_of_.size() || run_of_[element.value()] == kAbsent) return std::nullopt;
  return view(run_of_[element.value()]);
}

std::optional<ElementStyleMap> StyleMap::take(html::NodeId element) {
  if (element.value() >= run_of_.size()) return std::nullopt;
  std::uint32_t& run = run_of_[element.value()];
  if (run == kAbsent) return std::nullopt;
  const ElementStyleMap map = view(run);
  run = kAbsent;
  --live_;
  return map;
}

}  // namespace morvane
