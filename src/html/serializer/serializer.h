#pragma once
// Writes a Document back out as HTML: the HTML fragment serialization rules
// for escaping, void and raw-text elements, plus the inliner's additions
// (class attribute first, inlined style attributes, the element filter and
// the kept at-rules after the head start tag).

#include <expected>
#include <string>

#include "html/document/document.h"
#include "html/serializer/serialize_options.h"
#include "inliner/inline_error.h"
#include "inliner/style_map.h"

namespace morvane::html {

// Appends the whole document to `out`, after whatever it already holds.
// `style_map` is consumed: each written element takes its entry out of it.
// Fails only when an element's existing style attribute does not parse;
// `out` then holds a partial output.
[[nodiscard]] std::expected<void, InlineError> serialize(const Document& document, StyleMap style_map,
                                                         const SerializeOptions& options, std::string& out);

}  // namespace morvane::html
