#pragma once
// Entry points of the HTML parser: the full-document algorithm and the
// fragment algorithm, both building a Document through the DocumentSink.
// Parsing never fails.

#include <cstddef>
#include <string_view>

#include "html/document/document.h"

namespace morvane::html {

// Parses a whole document. `capacity` sizes the node arena and element list.
[[nodiscard]] Document parse_document(std::string_view html, std::size_t capacity);

// Parses a fragment with the inliner's context element (HTML namespace,
// empty local name, no attributes: node 2), then moves the fragment's
// top-level nodes from the `html` root (node 3) to the document node,
// behind that now empty `html` element.
[[nodiscard]] Document parse_fragment(std::string_view html, std::size_t capacity);

}  // namespace morvane::html
