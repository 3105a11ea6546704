#pragma once
// Parses a selector text in the accepted dialect: combinators, type
// selectors with the any-namespace and no-namespace forms, ids, classes,
// attribute selectors with the i/s flags, the grammar's pseudo-classes
// (positional, root, empty, scope, nth-*, not(), host()) and the system's
// own pseudo-classes. Everything else, pseudo-elements included, is a syntax
// error.

#include <cstddef>
#include <expected>
#include <string_view>

#include "css/selector.h"

namespace morvane::css {

// Where parsing gave up. Callers only tell success from failure.
struct SelectorParseError {
  std::size_t position = 0;
};

// `:not()`/`:host()` nested deeper than this is rejected, which bounds the
// matcher's recursion.
inline constexpr std::size_t kMaxSelectorNesting = 32;

[[nodiscard]] std::expected<ParsedSelectorList, SelectorParseError> parse_selector_list(std::string_view text);

}  // namespace morvane::css
