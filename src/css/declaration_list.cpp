#include "css/declaration_list.h"

#include "css/parser_input.h"
#include "css/rule_list.h"

namespace morvane::css {

namespace {

// The rule callbacks of a declaration list: at-rules and nested qualified
// rules are read (so that their extent is skipped) and always rejected.
struct RejectNestedRules {
  struct Nothing {};
  using Item = Nothing;
  using AtPrelude = Nothing;
  using QualifiedPrelude = Nothing;

  std::expected<AtPrelude, ParseError> at_rule_prelude(std::string_view name, std::size_t start, ParserInput&) {
    ParseError e = ParseError::of_kind(CssSyntaxError::Kind::InvalidAtRule, start);
    e.name = name;
    return std::unexpected(e);
  }
  std::expected<Item, ParseError> at_rule_without_block(AtPrelude&&, std::size_t start) {
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidAtRuleBody, start));
  }
  std::expected<Item, ParseError> at_rule_block(AtPrelude&&, std::size_t start, ParserInput&) {
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidAtRuleBody, start));
  }
  std::expected<QualifiedPrelude, ParseError> qualified_prelude(std::size_t start, ParserInput&) {
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidQualifiedRule, start));
  }
  std::expected<Item, ParseError> qualified_block(QualifiedPrelude&&, std::size_t start, ParserInput&) {
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidQualifiedRule, start));
  }
};

}  // namespace

std::optional<std::expected<RawDeclaration, ParseError>> next_declaration(ParserInput& input) {
  RejectNestedRules rejecting;
  for (;;) {
    // Whitespace and comments are skipped like ";" and "}"; next() passes
    // over them without building tokens.
    const Token* t = input.next();
    if (t == nullptr) return std::nullopt;
    std::size_t start = t->start;
    switch (t->type) {
      case TokenType::Semicolon:
      case TokenType::CloseCurlyBracket:
        continue;
      case TokenType::AtKeyword: {
        auto rule = parse_at_rule(start, t->value, input, rejecting);
        return std::unexpected(std::move(rule.error()));
      }
      case TokenType::Ident: {
        RawDeclaration raw;
        raw.declaration.name = t->value;
        raw.name_decoded = t->value_decoded;
        // The declaration runs to the next ";" at this level.
        input.enter_until(kSemicolon);
        const Token* colon = input.next();
        if (colon != nullptr && colon->type == TokenType::Colon) {
          raw.declaration.value = exhaust(input);
          input.leave_until_after();
          return raw;
        }
        // The error holds a copy of the token: reading on reuses its storage.
        ParseError error = colon == nullptr ? ParseError::of_kind(CssSyntaxError::Kind::EndOfInput, start)
                                            : ParseError::unexpected(*colon, start);
        // Not a declaration: read the same text again as a nested rule, which
        // is rejected too but consumes through its ";" or "{}" block. The
        // declaration's error is the one reported.
        input.abandon_until();
        input.reset(ParserInput::State{start, TokenType::EndOfInput});
        (void)parse_qualified_rule(start, input, rejecting, true);
        return std::unexpected(std::move(error));
      }
      default: {
        input.reset(ParserInput::State{start, TokenType::EndOfInput});
        auto rule = parse_qualified_rule(start, input, rejecting, true);
        return std::unexpected(std::move(rule.error()));
      }
    }
  }
}

struct DeclarationListParser::Impl {
  explicit Impl(std::string_view text) : input(text) {}
  ParserInput input;
};

DeclarationListParser::DeclarationListParser(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
DeclarationListParser::~DeclarationListParser() = default;
DeclarationListParser::DeclarationListParser(DeclarationListParser&&) noexcept = default;
DeclarationListParser& DeclarationListParser::operator=(DeclarationListParser&&) noexcept = default;

std::size_t DeclarationListParser::position() const { return impl_ ? impl_->input.position() : 0; }

std::optional<DeclarationItem> DeclarationListParser::next() {
  if (!impl_) return std::nullopt;
  auto item = next_declaration(impl_->input);
  if (!item) return std::nullopt;
  if (*item) return DeclarationItem(std::in_place_type<Declaration>, (*item)->declaration);
  return DeclarationItem(std::in_place_type<CssSyntaxError>, to_syntax_error(item->error(), impl_->input));
}

}  // namespace morvane::css
