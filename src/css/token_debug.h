#pragma once
// The debug rendering of a token used in error messages:
// `Ident("red")`, `Delim('!')`, `Number { has_sign: false, value: 5.0, int_value: Some(5) }`,
// `Percentage { ... unit_value: 0.5, ... }`, `Dimension { ..., unit: "px" }`,
// and bare kind names such as `Semicolon` or `CurlyBracketBlock`.

#include <string>

#include "css/token.h"

namespace morvane::css {

[[nodiscard]] std::string debug_string(const Token& token);

// The kind name of a token type as it appears in the rendering ("Ident",
// "IDHash", "CloseCurlyBracket", ...).
[[nodiscard]] const char* kind_name(TokenType type) noexcept;

}  // namespace morvane::css
