#pragma once
// The parsers' own error item: what CssSyntaxError holds, before the token
// is rendered. Stylesheets drop their errors, so rendering waits until an
// error is actually handed out (to_syntax_error).

#include <cstddef>
#include <string_view>

#include "css/syntax_error.h"
#include "css/token.h"

namespace morvane::css {

class ParserInput;

struct ParseError {
  CssSyntaxError::Kind kind = CssSyntaxError::Kind::EndOfInput;
  // Byte offset where the failing item began.
  std::size_t offset = 0;
  // UnexpectedToken: the token found. Its views live as long as the
  // tokenizer that produced it.
  Token token;
  // InvalidAtRule: the at-rule's name (decoded, without "@").
  std::string_view name;

  [[nodiscard]] static ParseError unexpected(const Token& token, std::size_t offset) {
    ParseError e;
    e.kind = CssSyntaxError::Kind::UnexpectedToken;
    e.offset = offset;
    e.token = token;
    return e;
  }
  [[nodiscard]] static ParseError of_kind(CssSyntaxError::Kind kind, std::size_t offset) {
    ParseError e;
    e.kind = kind;
    e.offset = offset;
    return e;
  }
  // An unexpected-token error carrying a semicolon token.
  [[nodiscard]] static ParseError unexpected_semicolon(std::size_t offset);
};

[[nodiscard]] CssSyntaxError to_syntax_error(const ParseError& error, const ParserInput& input);

}  // namespace morvane::css
