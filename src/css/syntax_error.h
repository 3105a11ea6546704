#pragma once
// An error item of the CSS parsers: a kind and where the failing item began.

#include <cstdint>
#include <string>

namespace morvane::css {

struct SourceLocation {
  std::uint32_t line = 0;    // 0-based
  std::uint32_t column = 1;  // 1-based
};

struct CssSyntaxError {
  enum class Kind : std::uint8_t {
    UnexpectedToken,
    EndOfInput,
    InvalidAtRule,
    InvalidAtRuleBody,
    InvalidQualifiedRule,
    Custom,
  };
  Kind kind = Kind::EndOfInput;
  SourceLocation location;
  // UnexpectedToken: the token's debug rendering (`Ident("red")`, ...).
  // InvalidAtRule: the at-rule's name without "@".
  std::string detail;
};

// "Unexpected token: ..." , "End of input", "Invalid @ rule: ...",
// "Invalid @ rule body", "Invalid qualified rule", "Unknown error".
[[nodiscard]] std::string message(const CssSyntaxError& error);

}  // namespace morvane::css
