#pragma once
// The elements of a document that a selector list matches, in creation
// order, with the specificity of the list's first selector.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "css/specificity.h"
#include "html/document/document.h"
#include "html/element/element.h"

namespace morvane::html {

// Per-call caches shared by every selector test of one inlining call
// (sibling positions for the positional pseudo-classes). Defined with the
// matcher.
class SelectorCaches;

struct SelectorSyntaxError {};

class Select;

// Parses `selector_text` and returns the iterator, or the syntax error.
[[nodiscard]] std::expected<Select, SelectorSyntaxError> select(const Document& document,
                                                                std::string_view selector_text,
                                                                SelectorCaches& caches);

}  // namespace morvane::html
