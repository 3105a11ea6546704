/*
 * Turns a parse error into a CssSyntaxError that owns its text, resolving the byte offset to a
 * line and column through the input, and renders such errors as messages.
 */
#include "css/syntax_error.h"

#include "css/parse_error.h"
#include "css/parser_input.h"
#include "css/token_debug.h"

namespace morvane::css {

std::string message(const CssSyntaxError& error) {
  switch (error.kind) {
    case CssSyntaxError::Kind::UnexpectedToken: return "Unexpected token: " + error.detail;
    case CssSyntaxError::Kind::EndOfInput: return "End of input";
    case CssSyntaxError::Kind::InvalidAtRule: return "Invalid @ rule: " + error.detail;
    case CssSyntaxError::Kind::InvalidAtRuleBody: return "Invalid @ rule body";
    case CssSyntaxError::Kind::InvalidQualifiedRule: return "Invalid qualified rule";
    case CssSyntaxError::Kind::Custom: return "Unknown error";
  }
  // Reached only if kind holds a value outside the enumerators, since every case above returns.
  return "Unknown error";
}

ParseError ParseError::unexpected_semicolon(std::size_t offset) {
  Token semicolon;
  semicolon.type = TokenType::Semicolon;
  semicolon.start = offset;
  // The literal has static storage, so this view stays valid without pointing into the CSS text.
  semicolon.source = ";";
  return unexpected(semicolon, offset);
}

CssSyntaxError to_syntax_error(const ParseError& error, const ParserInput& input) {
  CssSyntaxError out;
  out.kind = error.kind;
  // The offset is meaningful only against the input the error came from.
  out.location = input.location_of(error.offset);
  if (error.kind == CssSyntaxError::Kind::UnexpectedToken) {
    out.detail = debug_string(error.token);
  } else if (error.kind == CssSyntaxError::Kind::InvalidAtRule) {
    // Copied into an owned string; kinds other than these two leave detail empty.
    out.detail = std::string(error.name);
  }
  return out;
}

}  // namespace morvane::css
