#pragma once
// What the tokenizer hands to the tree builder, one token at a time.
//
// Every view in a Token points into the input or into buffers of the
// Tokenizer. Views into the input stay valid for as long as the input (the
// Document tells them apart by address and keeps them as they are); the
// others are valid only until the next call of Tokenizer::next_token(), and
// the tree builder copies what it keeps of them.

#include <optional>
#include <span>
#include <string_view>

namespace morvane::html {

enum class TokenType {
  Doctype,
  StartTag,
  EndTag,
  Comment,
  // A run of characters with no U+0000 in it (never empty).
  Characters,
  // One U+0000 from the data state (or from CDATA); the tree builder decides
  // what it becomes. Other states replace U+0000 by U+FFFD themselves.
  NullCharacter,
  EndOfFile,
};

struct TokenAttribute {
  std::string_view name;   // ASCII lower-cased, as the tokenizer delivers it
  std::string_view value;  // character references resolved
};

struct Token {
  TokenType type = TokenType::EndOfFile;

  // Characters and Comment: the text. Doctype: unused.
  std::string_view text;

  // StartTag and EndTag.
  std::string_view tag_name;                    // ASCII lower-cased
  bool self_closing = false;
  std::span<TokenAttribute> attributes;         // duplicates already dropped (first wins)

  // Doctype.
  std::optional<std::string_view> doctype_name;  // absent when missing
  std::optional<std::string_view> public_id;
  std::optional<std::string_view> system_id;
  bool force_quirks = false;
};

}  // namespace morvane::html
