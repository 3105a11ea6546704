#pragma once
// The An+B microsyntax of CSS Syntax Level 3, as the nth-* pseudo-classes
// take it: odd, even, an integer, or forms such as 2n+1, -n+3, n- 1.

#include <cstdint>
#include <optional>
#include <string_view>

#include "css/tokenizer.h"

namespace morvane::css {

struct AnPlusB {
  std::int32_t a = 0;
  std::int32_t b = 0;
  friend constexpr bool operator==(AnPlusB, AnPlusB) = default;
};

// Parses An+B from the tokenizer's position, leading whitespace and comments
// included; stops after the last token of the An+B (trailing whitespace is
// left to the caller). Nothing when the tokens there are not An+B.
[[nodiscard]] std::optional<AnPlusB> parse_an_plus_b(Tokenizer& tokenizer);

// The whole text is An+B, with optional whitespace around it.
[[nodiscard]] std::optional<AnPlusB> parse_an_plus_b(std::string_view text);

}  // namespace morvane::css
