#pragma once
// The rule-list parser of CSS Syntax Level 3 (consume a list of rules, a
// qualified rule, an at-rule), calling back into a callback set at the fixed
// points: qualified prelude and block, at-rule prelude, block, and an at-rule
// without a block. Templates over the callback set, so there is no indirect
// call per rule.
//
// A callback set C provides:
//   using Item = ...; using AtPrelude = ...; using QualifiedPrelude = ...;
//   std::expected<AtPrelude, ParseError> at_rule_prelude(std::string_view name, std::size_t start, ParserInput&);
//   std::expected<Item, ParseError> at_rule_without_block(AtPrelude&&, std::size_t start);
//   std::expected<Item, ParseError> at_rule_block(AtPrelude&&, std::size_t start, ParserInput&);
//   std::expected<QualifiedPrelude, ParseError> qualified_prelude(std::size_t start, ParserInput&);
//   std::expected<Item, ParseError> qualified_block(QualifiedPrelude&&, std::size_t start, ParserInput&);
// where `start` is the byte offset of the rule's first token. Every prelude
// callback runs on an input that stops before the rule's ";" or "{"; every
// block callback on the block's contents.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "css/parse_error.h"
#include "css/parser_input.h"
#include "css/token.h"

namespace morvane::css {

template <class C>
using RuleResult = std::expected<typename C::Item, ParseError>;

// Whether the input (at a rule's first token) reads an identifier starting
// with "--" and then a ":", the shape of a custom property declaration.
// Consumes nothing.
[[nodiscard]] bool looks_like_custom_property(ParserInput& input);

// An at-rule whose at-keyword (named `name`, starting at `start`) was just
// consumed.
template <class C>
RuleResult<C> parse_at_rule(std::size_t start, std::string_view name, ParserInput& input, C& callbacks) {
  auto prelude = input.parse_until_before(kSemicolon | kCurlyBracketBlock, [&](ParserInput& in) {
    return callbacks.at_rule_prelude(name, start, in);
  });
  const Token* end = input.next();
  if (!prelude) {
    // `end` is the ";" or the "{" (whose block the next read skips), or the
    // end of the level.
    return std::unexpected(std::move(prelude.error()));
  }
  if (end == nullptr || end->type == TokenType::Semicolon) {
    return callbacks.at_rule_without_block(std::move(*prelude), start);
  }
  return input.parse_nested_block(
      [&](ParserInput& in) { return callbacks.at_rule_block(std::move(*prelude), start, in); });
}

namespace detail {

// parse_qualified_rule with the custom-property test already made by the
// caller (`custom_property`), which then need not read the first tokens again.
template <class C>
RuleResult<C> parse_qualified_rule_body(std::size_t start, ParserInput& input, C& callbacks, bool nested,
                                        bool custom_property) {
  Delimiters delimiters = nested ? (kSemicolon | kCurlyBracketBlock) : kCurlyBracketBlock;
  if (custom_property) {
    input.parse_until_after(delimiters, [](ParserInput&) {});
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidQualifiedRule, start));
  }
  auto prelude = input.parse_until_before(
      delimiters, [&](ParserInput& in) { return callbacks.qualified_prelude(start, in); });
  const Token* open = input.next();
  if (open == nullptr) return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::EndOfInput, start));
  if (open->type != TokenType::CurlyBracketBlock) return std::unexpected(ParseError::unexpected(*open, start));
  // A failed prelude leaves the block pending; the next read skips it.
  if (!prelude) return std::unexpected(std::move(prelude.error()));
  return input.parse_nested_block(
      [&](ParserInput& in) { return callbacks.qualified_block(std::move(*prelude), start, in); });
}

}  // namespace detail

// A qualified rule whose first token starts at `start`; the input is
// positioned at that token. Nested rules (inside a declaration list) also end
// their prelude at ";".
template <class C>
RuleResult<C> parse_qualified_rule(std::size_t start, ParserInput& input, C& callbacks, bool nested) {
  return detail::parse_qualified_rule_body(start, input, callbacks, nested, looks_like_custom_property(input));
}

// Reads the next rule of a top-level rule list (a stylesheet): skips
// whitespace, comments, "<!--" and "-->", and the "@charset" rule when it is
// the first rule. Nothing when the list is over.
template <class C>
class RuleListReader {
 public:
  RuleListReader(ParserInput& input, C& callbacks) noexcept : input_(input), callbacks_(callbacks) {}

  // For a caller that read rules of the list itself: an "@charset" is then
  // no longer the first rule.
  void note_rule_read() noexcept { any_rule_so_far_ = true; }

  [[nodiscard]] std::optional<RuleResult<C>> next() {
    std::optional<RuleResult<C>> out;
    (void)next_to([&](RuleResult<C>&& result) { out.emplace(std::move(result)); });
    return out;
  }

  // The same, handing the rule's result to `sink` (called with a
  // RuleResult<C>&&) instead of returning it, which saves moving the large
  // result around; false when the list is over.
  template <class Sink>
  bool next_to(Sink&& sink) {
    for (;;) {
      // Most rules start with a byte that starts neither an at-keyword,
      // "<!--", "-->" nor an identifier that may begin with "--": a style
      // rule, whose first token need not be read to tell.
      if (const std::optional<char> first = input_.next_token_byte();
          first && *first != '@' && *first != '<' && *first != '-' && *first != '\\') {
        any_rule_so_far_ = true;
        sink(detail::parse_qualified_rule_body(input_.position(), input_, callbacks_, false, false));
        return true;
      }
      const Token* t = input_.next();
      while (t != nullptr && (t->type == TokenType::CDO || t->type == TokenType::CDC)) t = input_.next();
      if (t == nullptr) return false;
      std::size_t start = t->start;
      bool first_rule = !any_rule_so_far_;
      any_rule_so_far_ = true;
      if (t->type == TokenType::AtKeyword) {
        std::string_view name = t->value;
        if (first_rule && base::equals_ignoring_ascii_case(name, "charset")) {
          input_.parse_until_after(kSemicolon | kCurlyBracketBlock, [](ParserInput&) {});
          continue;
        }
        sink(parse_at_rule(start, name, input_, callbacks_));
        return true;
      }
      // Only an identifier starting with "--" can begin a custom-property
      // shape; for it, look at the next token. The prelude is then read from
      // the rule's first token again.
      bool custom_property = false;
      if (t->type == TokenType::Ident && t->value.starts_with("--")) {
        const Token* colon = input_.next();
        custom_property = colon != nullptr && colon->type == TokenType::Colon;
      }
      input_.reset(ParserInput::State{start, TokenType::EndOfInput});
      sink(detail::parse_qualified_rule_body(start, input_, callbacks_, false, custom_property));
      return true;
    }
  }

 private:
  ParserInput& input_;
  C& callbacks_;
  bool any_rule_so_far_ = false;
};

}  // namespace morvane::css
