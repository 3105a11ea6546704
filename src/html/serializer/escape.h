#pragma once
// The two escapers of the HTML serializer. Each appends the unescaped runs of
// `text` to `out` in one piece and the replacement of each special character
// found between them.

#include <string>
#include <string_view>

namespace morvane::html {

// Text content: "&" → "&amp;", U+00A0 → "&nbsp;", "<" → "&lt;", ">" → "&gt;".
void append_escaped_text(std::string& out, std::string_view text);

// Attribute values: "&" → "&amp;", U+00A0 → "&nbsp;", '"' → "&quot;".
void append_escaped_attribute(std::string& out, std::string_view text);

}  // namespace morvane::html
