#pragma once
// The two escapers of the HTML serializer. Each copies the unescaped runs of
// `text` in one piece and the replacement of each special character found
// between them.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::html {

// Text content: "&" → "&amp;", U+00A0 → "&nbsp;", "<" → "&lt;", ">" → "&gt;".
void append_escaped_text(std::string& out, std::string_view text);

// Attribute values: "&" → "&amp;", U+00A0 → "&nbsp;", '"' → "&quot;".
void append_escaped_attribute(std::string& out, std::string_view text);

// The size of `text` escaped as an attribute value. Every replacement is
// longer than what it replaces, so the size is text.size() exactly when the
// value is written as it is.
[[nodiscard]] std::size_t escaped_attribute_size(std::string_view text);

// Writes `text` escaped as an attribute value at `out`, which has room for
// escaped_attribute_size(text) bytes, and returns the end of what it wrote.
char* write_escaped_attribute(char* out, std::string_view text);

}  // namespace morvane::html
