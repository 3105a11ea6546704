#pragma once
// The merged style attribute texts written so far in one call, by what they
// were made of: elements repeat the same attribute under the same rules,
// and their merges come out the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "html/serializer/text_arena.h"
#include "inliner/style_map.h"

namespace morvane::html {

class RememberedAttributes {
 public:
  // What a text is made of: the number of the existing value it merges
  // (DeclarationPool) and the element's entries as recorded, before they
  // are sorted (their weights decide the order).
  struct Key {
    std::uint32_t value;
    std::span<const StyleEntry> entries;
    std::uint64_t hash;
  };
  [[nodiscard]] static Key key(std::uint32_t value, std::span<const StyleEntry> entries);

  // The text remembered for `key`, if any. If not, `key` is given a copy of
  // its entries (valid until the next find()), so that they may be sorted
  // before the text is written and remembered.
  [[nodiscard]] std::optional<std::string_view> find(Key& key);
  // Remembers `text` for `key`, while the remembered texts stay small.
  void remember(const Key& key, std::string_view text);

 private:
  // A remembered text: its key's entries are entries_[first, first + count).
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t value = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::string_view text;
    bool used = false;
  };
  [[nodiscard]] bool same_entries(const Slot& slot, std::span<const StyleEntry> entries) const;

  std::vector<Slot> slots_;  // open addressing, at most half full
  std::size_t used_ = 0;
  std::size_t bytes_ = 0;
  std::vector<StyleEntry> entries_;
  std::vector<StyleEntry> key_entries_;  // the last key found missing
  TextArena arena_;
};

}  // namespace morvane::html
