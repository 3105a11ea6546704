#pragma once
// The optional per-call stylesheet cache: an LRU map from location to
// stylesheet text, behind one lock. The lock is held for one lookup or one
// store, never while a stylesheet is being retrieved.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

class StylesheetCache {
 public:
  // `capacity` >= 1 entries. Room is reserved lazily, so a huge capacity
  // costs nothing up front.
  explicit StylesheetCache(std::size_t capacity);
  ~StylesheetCache();
  StylesheetCache(const StylesheetCache&) = delete;
  StylesheetCache& operator=(const StylesheetCache&) = delete;

  // On a hit: the entry becomes the most recently used one, its text is
  // appended to `out` (under the lock) and the result is true.
  bool append_if_cached(std::string_view location, std::string& out);
  // Stores or replaces the entry as the most recently used one, evicting the
  // least recently used entry when full.
  void put(std::string location, std::string text);
  [[nodiscard]] bool is_empty() const;
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::size_t capacity() const;
  [[nodiscard]] bool contains(std::string_view location) const;  // no recency change

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace morvane
