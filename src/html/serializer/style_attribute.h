#pragma once
// Writes an element's style attribute from its recorded declarations, merged
// with the existing attribute value when there is one.

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "inliner/inline_error.h"
#include "inliner/style_map.h"

namespace morvane::html {

// Reusable text buffers for merging, kept across elements of one call so
// that merging allocates nothing once warm. The first 8 buffers live inside
// the pool itself; buffers are only ever added, never removed, and their
// contents are stale between merges.
class DeclarationPool {
 public:
  DeclarationPool() = default;

  // Buffer `k`, emptied, with room for at least `capacity` bytes. `k` is at
  // most size(): asking for buffer size() appends a new one.
  std::string& acquire(std::size_t k, std::size_t capacity);

  [[nodiscard]] std::string& operator[](std::size_t k) { return k < kInline ? inline_[k] : heap_[k - kInline]; }
  [[nodiscard]] std::size_t size() const { return size_; }

  // The raw value of the attribute's own declaration in buffer `k` (a view
  // into the attribute value being merged), for its importance.
  void set_existing_value(std::size_t k, std::string_view value);
  [[nodiscard]] std::string_view existing_value(std::size_t k) const { return existing_values_[k]; }

 private:
  static constexpr std::size_t kInline = 8;
  std::array<std::string, kInline> inline_;
  std::vector<std::string> heap_;
  std::size_t size_ = 0;
  // Grows like the buffers and is overwritten by each merge; stale between.
  std::vector<std::string_view> existing_values_;
};

// Appends the merged declaration text (between the quotes written by the
// caller). Fails when `existing` does not parse as a declaration list.
[[nodiscard]] std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                                        ElementStyleMap& styles, bool minify_css,
                                                                        DeclarationPool& pool);

// Appends ` style="..."` with the recorded declarations.
void write_new_style_attribute(std::string& out, ElementStyleMap& styles, bool minify_css);

}  // namespace morvane::html
