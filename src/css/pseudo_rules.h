#pragma once
// Style rules that can never be inlined: their selectors name a state that
// an inlined style attribute cannot express (a dynamic or user-interface
// pseudo-class such as :hover, :focus or :checked) or a pseudo-element
// (::before, :after, ::placeholder, ...). Kept as written, they still work
// in the clients that support them.

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::css {

enum class SelectorUse : std::uint8_t {
  // Parses in the accepted dialect and may match: its rule is inlined.
  Inlinable,
  // A valid selector that can never be inlined: with every such
  // pseudo-class and pseudo-element at its top level (outside :not() and
  // the like) standing for one the dialect accepts, it parses.
  NeverInlinable,
  // Neither: a selector the dialect does not accept for another reason.
  Invalid,
};

// What one selector (no top-level comma) is for the inliner.
[[nodiscard]] SelectorUse classify_selector(std::string_view selector);

// The selectors of a rule's selector list (split at commas outside
// parentheses, brackets and strings) that can never be inlined, appended to
// `out`: the whole selector text as written when every selector is such,
// otherwise only those selectors, each without surrounding white space and
// comments, joined by ", ". The others are inlined, or invalid, and are not
// repeated. Returns whether any was appended.
bool append_never_inlinable_selectors(std::string_view selector_text, std::string& out);

}  // namespace morvane::css
