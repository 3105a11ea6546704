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

// The most bytes one byte of an attribute value becomes ('"' → "&quot;").
inline constexpr std::size_t kMostAttributeGrowth = 6;

// Writes `text` escaped as an attribute value at `out`, which has room for
// kMostAttributeGrowth * text.size() bytes, and returns the end of what it
// wrote.
char* write_escaped_attribute(char* out, std::string_view text);

}  // namespace morvane::html
