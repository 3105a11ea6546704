#pragma once
// Lazily parses a declaration list (a rule block's contents or a style
// attribute value) into declarations and syntax errors, in source order.
//
//   DeclarationListParser parser(text);
//   while (auto item = parser.next()) {
//     if (auto* d = std::get_if<Declaration>(&*item)) ...
//     else handle(std::get<CssSyntaxError>(*item));
//   }

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "css/parse_error.h"
#include "css/stylesheet.h"
#include "css/syntax_error.h"

namespace morvane::css {

using DeclarationItem = std::variant<Declaration, CssSyntaxError>;

class DeclarationListParser {
 public:
  explicit DeclarationListParser(std::string_view text);
  ~DeclarationListParser();
  DeclarationListParser(DeclarationListParser&&) noexcept;
  DeclarationListParser& operator=(DeclarationListParser&&) noexcept;

  // The next item, or nothing at the end of the list. A Declaration's name
  // may point into storage owned by this parser (escaped names), valid until
  // the parser is destroyed.
  [[nodiscard]] std::optional<DeclarationItem> next();

  // The offset in the text up to which items have been read: an item spans
  // from the position before next() (white space and separators before it
  // included) to the position after it.
  [[nodiscard]] std::size_t position() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ParserInput;

// A declaration as the declaration-list parser reads it; `name_decoded` when
// the name points into the tokenizer's storage rather than the CSS text.
struct RawDeclaration {
  Declaration declaration;
  bool name_decoded = false;
};

// One step of the declaration-list parser over `input` (a block's contents
// or a whole text): the next declaration or error item, or nothing at the end
// of the list. Shared by DeclarationListParser and the stylesheet parser.
[[nodiscard]] std::optional<std::expected<RawDeclaration, ParseError>> next_declaration(ParserInput& input);

// Convenience for the rule-block case and tests.
[[nodiscard]] inline DeclarationListParser parse_declaration_list(std::string_view text) {
  return DeclarationListParser(text);
}

}  // namespace morvane::css
