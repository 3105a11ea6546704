/*
 * Caches finished texts in an open-addressed table, so that a repeated merge can be answered
 * without writing it again. A caller makes a key, asks find(), and on a miss writes the text and
 * passes the same key to remember(). Slots refer to runs in one shared entry list.
 */
#include "html/serializer/remembered_attributes.h"

#include "base/open_table.h"

namespace morvane::html {
namespace {

// Remembered texts hold at most this much: past it, texts are written
// afresh, so that a document of all different attributes does not keep a
// second copy of them.
constexpr std::size_t kRememberedBytesLimit = std::size_t{1} << 21;

}  // namespace

RememberedAttributes::Key RememberedAttributes::key(std::uint32_t value, std::span<const StyleEntry> entries) {
  std::uint64_t h = (std::uint64_t{value} + 1) * 0x9E3779B97F4A7C15ull;
  for (const StyleEntry& e : entries) {
    // The product's low 32 bits never depend on the weight, so the final shift folds high bits
    // down to where the table mask looks.
    h = (h ^ (std::uint64_t{e.weight} << 32 | e.declaration)) * 0xFF51AFD7ED558CCDull;
  }
  return Key{value, entries, h ^ (h >> 31)};
}

bool RememberedAttributes::same_entries(const Slot& slot, std::span<const StyleEntry> entries) const {
  if (slot.count != entries.size()) return false;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const StyleEntry& e = entries_[slot.first + k];
    if (e.declaration != entries[k].declaration || e.weight != entries[k].weight) return false;
  }
  return true;
}

std::optional<std::string_view> RememberedAttributes::find(Key& key) {
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash & mask; slots_[i].used; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == key.hash && slot.value == key.value && same_entries(slot, key.entries)) return slot.text;
    }
  }
  // The copy keeps the recorded order, which later lookups compare against; another find() before
  // remember() would overwrite it.
  key_entries_.assign(key.entries.begin(), key.entries.end());
  key.entries = key_entries_;
  return std::nullopt;
}

void RememberedAttributes::remember(const Key& key, std::string_view text) {
  // Slots index entries with 32 bits. A refused text is simply written again next time.
  if (bytes_ + text.size() > kRememberedBytesLimit || entries_.size() + key.entries.size() >= 0xFFFFFFFFu) return;
  // With 64 slots the 33rd text grows the table (66 > 64); the free slots end every probe.
  if ((used_ + 1) * 2 > slots_.size()) {
    base::grow_open_table(slots_, 64, [](const Slot& s) { return s.used; }, [](const Slot& s) { return s.hash; });
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = key.hash & mask;
  while (slots_[i].used) i = (i + 1) & mask;
  const auto first = static_cast<std::uint32_t>(entries_.size());
  entries_.insert(entries_.end(), key.entries.begin(), key.entries.end());
  slots_[i] = Slot{key.hash, key.value, first, static_cast<std::uint32_t>(key.entries.size()), arena_.store(text), true};
  ++used_;
  bytes_ += text.size();
}

}  // namespace morvane::html
