#pragma once
// Writes an element's style attribute from its recorded declarations, merged
// with the existing attribute value when there is one.

#include <expected>
#include <string>
#include <string_view>

#include "lib/inline_error.h"
#include "lib/style_map.h"

namespace morvane::html {

// Reusable text buffers for merging, kept across elements of one call so
// that merging allocates nothing once warm.
class DeclarationPool {
 public:
  DeclarationPool() = default;
};

// Appends the merged declaration text (between the quotes written by the
// caller). Fails when `existing` does not parse as a declaration list.
[[nodiscard]] std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                                        ElementStyleMap& styles, bool minify_css,
                                                                        DeclarationPool& pool);

// Appends ` style="..."` with the recorded declarations.
void write_new_style_attribute(std::string& out, ElementStyleMap& styles, bool minify_css);

}  // namespace morvane::html
