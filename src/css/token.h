#pragma once
// One CSS token (CSS Syntax Level 3), as the Tokenizer hands it out.
//
// `source` is always an exact view into the CSS text given to the Tokenizer.
// `value` and `unit` are the decoded forms; they are views into the CSS text
// too unless decoding had to change something (an escape, a U+0000, a
// CR/FF/CRLF inside a string), in which case they point into storage owned by
// the Tokenizer (`value_decoded` tells which) and stay valid while it lives.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane::css {

enum class TokenType : std::uint8_t {
  Ident,
  Function,         // value: the name without "("; opens a block closed by ")"
  AtKeyword,        // value: the name without "@"
  Hash,             // value: the name without "#" ("unrestricted" type flag)
  IDHash,           // a hash whose name is a valid identifier ("id" type flag)
  QuotedString,     // value: the contents without the quotes
  BadString,        // value: the contents up to the newline that broke it
  UnquotedUrl,      // value: the URL, surrounding whitespace removed
  BadUrl,           // value: the raw text after "url(" to the end of the token
  Delim,            // delim: the (always ASCII) character
  Number,           // value: the number as written (sign included)
  Percentage,       // value: the number as written, without "%"; number: not divided by 100
  Dimension,        // value: the number as written; unit: the decoded unit
  WhiteSpace,       // value: the whitespace as written
  Comment,          // value: the text between "/*" and "*/"
  CDO,              // <!--
  CDC,              // -->
  Colon,
  Semicolon,
  Comma,
  IncludeMatch,     // ~=
  DashMatch,        // |=
  PrefixMatch,      // ^=
  SuffixMatch,      // $=
  SubstringMatch,   // *=
  ParenthesisBlock,    // (
  SquareBracketBlock,  // [
  CurlyBracketBlock,   // {
  CloseParenthesis,    // )
  CloseSquareBracket,  // ]
  CloseCurlyBracket,   // }
  EndOfInput,       // not a CSS token: the tokenizer ran out of text
};

// The number of TokenType values, for tables indexed by type.
inline constexpr std::size_t kTokenTypeCount = static_cast<std::size_t>(TokenType::EndOfInput) + 1;

struct Token {
  TokenType type = TokenType::EndOfInput;
  // Number, Percentage, Dimension: written with a leading "+" or "-".
  bool has_sign = false;
  // Number, Percentage, Dimension: written as an integer (no "." or exponent).
  bool is_integer = false;
  // `value` (or `unit`) points into Tokenizer storage, not into the CSS text.
  bool value_decoded = false;
  // QuotedString, UnquotedUrl, Comment: the text ended before the closing
  // quote, ")" or "*/".
  bool unterminated = false;
  // Delim: the character.
  char delim = 0;
  // Number, Percentage, Dimension, when is_integer: the value saturated to
  // the 32-bit range.
  std::int32_t int_value = 0;
  // Byte offset of the token's first character in the CSS text.
  std::size_t start = 0;
  // Number, Percentage, Dimension: the numeric value as written.
  double number = 0.0;
  // The token's exact text in the CSS (quotes, "@", "(", escapes included).
  std::string_view source;
  // The decoded value; see each TokenType for what it holds.
  std::string_view value;
  // Dimension: the decoded unit.
  std::string_view unit;

  [[nodiscard]] std::size_t end() const noexcept { return start + source.size(); }
  [[nodiscard]] bool is(TokenType t) const noexcept { return type == t; }
  [[nodiscard]] bool is_delim(char c) const noexcept { return type == TokenType::Delim && delim == c; }
  [[nodiscard]] bool is_hash() const noexcept { return type == TokenType::Hash || type == TokenType::IDHash; }
  // Whitespace or comment: the tokens the parsers skip between items.
  [[nodiscard]] bool is_trivia() const noexcept {
    return type == TokenType::WhiteSpace || type == TokenType::Comment;
  }
  // Function, ParenthesisBlock, SquareBracketBlock, CurlyBracketBlock.
  [[nodiscard]] bool opens_block() const noexcept {
    return type == TokenType::Function || type == TokenType::ParenthesisBlock ||
           type == TokenType::SquareBracketBlock || type == TokenType::CurlyBracketBlock;
  }
};

// The token type that closes a block opened by `opener` (Function and
// ParenthesisBlock close with CloseParenthesis); EndOfInput for non-openers.
[[nodiscard]] constexpr TokenType closing_token(TokenType opener) noexcept {
  switch (opener) {
    case TokenType::Function:
    case TokenType::ParenthesisBlock: return TokenType::CloseParenthesis;
    case TokenType::SquareBracketBlock: return TokenType::CloseSquareBracket;
    case TokenType::CurlyBracketBlock: return TokenType::CloseCurlyBracket;
    default: return TokenType::EndOfInput;
  }
}

}  // namespace morvane::css
