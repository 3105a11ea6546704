#pragma once
// Writes an element's style attribute from its recorded declarations, merged
// with the existing attribute value when there is one.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inliner/inline_error.h"
#include "inliner/style_map.h"
#include "inliner/substituted_values.h"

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

  // The name and raw value of the attribute's own declaration in buffer `k`
  // (views into the attribute value being merged or its parser's decoded
  // names), for lookups and its importance; an empty name for template
  // code kept as written, which no property matches.
  void set_existing(std::size_t k, std::string_view name, std::string_view value);
  [[nodiscard]] std::string_view existing_name(std::size_t k) const { return existing_names_[k]; }
  [[nodiscard]] std::string_view existing_value(std::size_t k) const { return existing_values_[k]; }

 private:
  static constexpr std::size_t kInline = 8;
  std::array<std::string, kInline> inline_;
  std::vector<std::string> heap_;
  std::size_t size_ = 0;
  // Grow like the buffers and are overwritten by each merge; stale between.
  std::vector<std::string_view> existing_names_;
  std::vector<std::string_view> existing_values_;
};

// How one element's recorded declarations are written.
struct StyleWriting {
  bool minify_css = false;
  // Without the importance marker, as a browser reads it ("! important",
  // "!IMPORTANT" and comments between included).
  bool strip_important = false;
  // Values written in place of the recorded ones (the element's run of a
  // SubstitutedValues), looked up by property name.
  const SubstitutedValues* substituted = nullptr;
  std::span<const SubstitutedValues::Value> substitutes;
  // The bare placeholder opener of template code: an item of the existing
  // attribute that does not parse but holds one is template code, kept as
  // written in its place. Empty: every such item fails the merge.
  std::string_view code_block_opener;
};

// Appends the merged declaration text (between the quotes written by the
// caller). Fails when `existing` does not parse as a declaration list.
[[nodiscard]] std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                                        ElementStyleMap& styles,
                                                                        const StyleWriting& writing,
                                                                        DeclarationPool& pool);
[[nodiscard]] inline std::expected<void, InlineError> write_merged_style_value(std::string& out,
                                                                               std::string_view existing,
                                                                               ElementStyleMap& styles,
                                                                               bool minify_css, DeclarationPool& pool) {
  StyleWriting writing;
  writing.minify_css = minify_css;
  return write_merged_style_value(out, existing, styles, writing, pool);
}

// Appends ` style="..."` with the recorded declarations.
void write_new_style_attribute(std::string& out, ElementStyleMap& styles, const StyleWriting& writing);
inline void write_new_style_attribute(std::string& out, ElementStyleMap& styles, bool minify_css) {
  StyleWriting writing;
  writing.minify_css = minify_css;
  write_new_style_attribute(out, styles, writing);
}

}  // namespace morvane::html
