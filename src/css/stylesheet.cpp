#include "css/stylesheet.h"

#include <cmath>
#include <expected>

#include "base/internal_error.h"
#include "base/utf8.h"
#include "css/declaration_list.h"
#include "css/parser_input.h"
#include "css/plain_declarations.h"
#include "css/pseudo_rules.h"
#include "css/rule_list.h"

namespace morvane::css {

namespace {

// The kept text is written out as it was parsed, so the input
// preprocessing's U+0000 -> U+FFFD is applied while copying.
void append_preprocessed(std::string& out, std::string_view text) {
  for (std::size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0')) {
    out.append(text.substr(0, nul));
    out.append(base::kReplacementCharacterUtf8);
    text.remove_prefix(nul + 1);
  }
  out.append(text);
}

// Appends the declarations of a rule block to the shared list; invalid ones
// are dropped. Names that had to be decoded are copied into the stylesheet,
// since the tokenizer's storage dies with the parse.
StyleRule read_style_rule(std::string_view selector_text, ParserInput& block, ParsedStylesheet& sheet,
                          BlockReading reading) {
  StyleRule rule;
  rule.selector_text = selector_text;
  rule.declarations_start = sheet.declarations.size();
  // Most blocks are plain declarations, read straight from the text; the
  // input then stands at the block's "}" (or the end), as after the loop
  // below.
  if (reading == BlockReading::PlainFirst) {
    const std::optional<std::size_t> plain_end = read_plain_declarations(
        block.css(), block.position(), true,
        [&](std::string_view name, std::string_view value) { sheet.declarations.push_back(Declaration{name, value}); });
    if (plain_end) {
      block.reset(ParserInput::State{*plain_end, TokenType::EndOfInput});
      rule.declarations_end = sheet.declarations.size();
      return rule;
    }
    sheet.declarations.resize(rule.declarations_start);
  }
  while (auto item = next_declaration(block)) {
    if (!*item) continue;
    Declaration d = (*item)->declaration;
    if ((*item)->name_decoded) d.name = sheet.decoded_names.emplace_back(d.name);
    sheet.declarations.push_back(d);
  }
  rule.declarations_end = sheet.declarations.size();
  return rule;
}

// Appends a top-level rule that can never be inlined to the kept text,
// re-assembled like an at-rule: its selectors, "{", its block's contents,
// "}" and a space. `scratch` holds the selectors meanwhile.
void keep_if_pseudo_rule(std::string_view selector_text, std::string_view block, std::string& kept,
                         std::string& scratch) {
  scratch.clear();
  if (!append_never_inlinable_selectors(selector_text, scratch)) return;
  kept.reserve(kept.size() + scratch.size() + block.size() + 3);
  append_preprocessed(kept, scratch);
  kept += '{';
  append_preprocessed(kept, block);
  kept += "} ";
}

// Used when at-rules are not kept: every at-rule is rejected whole, so
// nothing inside @media, @supports, @font-face, ... is ever inlined, and
// @import is never followed. `pseudo_kept`: where the pseudo rules go, or
// null when they are dropped.
struct RuleListParser {
  using Item = StyleRule;
  struct AtPrelude {};
  using QualifiedPrelude = std::string_view;

  ParsedStylesheet& sheet;
  std::string* pseudo_kept = nullptr;
  std::string scratch;
  BlockReading reading = BlockReading::PlainFirst;

  std::expected<AtPrelude, ParseError> at_rule_prelude(std::string_view name, std::size_t start, ParserInput&) {
    ParseError e = ParseError::of_kind(CssSyntaxError::Kind::InvalidAtRule, start);
    e.name = name;
    return std::unexpected(e);
  }
  std::expected<Item, ParseError> at_rule_without_block(AtPrelude&&, std::size_t start) {
    return std::unexpected(ParseError::unexpected_semicolon(start));
  }
  std::expected<Item, ParseError> at_rule_block(AtPrelude&&, std::size_t start, ParserInput&) {
    return std::unexpected(ParseError::of_kind(CssSyntaxError::Kind::InvalidAtRuleBody, start));
  }
  std::expected<QualifiedPrelude, ParseError> qualified_prelude(std::size_t, ParserInput& input) {
    return exhaust(input);
  }
  std::expected<Item, ParseError> qualified_block(QualifiedPrelude&& selector_text, std::size_t, ParserInput& input) {
    if (!pseudo_kept) return read_style_rule(selector_text, input, sheet, reading);
    const std::size_t block_start = input.position();
    StyleRule rule = read_style_rule(selector_text, input, sheet, reading);
    keep_if_pseudo_rule(selector_text, input.slice_from(block_start), *pseudo_kept, scratch);
    return rule;
  }
};

// Used when at-rules are kept: block at-rules are re-assembled from their
// source text into the kept text; style rules are recorded only when
// `collect_rules` is on.
struct AtRuleKeepingParser {
  // A style rule, or nothing for an at-rule (at-rules never become rules).
  using Item = std::optional<StyleRule>;
  struct AtPrelude {
    std::string_view name;
    std::string_view text;
  };
  using QualifiedPrelude = std::string_view;

  ParsedStylesheet& sheet;
  std::string& kept;
  bool collect_rules;
  bool keep_pseudo_rules;
  std::string scratch;
  BlockReading reading;

  std::expected<AtPrelude, ParseError> at_rule_prelude(std::string_view name, std::size_t, ParserInput& input) {
    return AtPrelude{name, exhaust(input)};
  }
  // "@import ...;", "@namespace ...;" and a later "@charset ...;" are dropped.
  std::expected<Item, ParseError> at_rule_without_block(AtPrelude&&, std::size_t start) {
    return std::unexpected(ParseError::unexpected_semicolon(start));
  }
  std::expected<Item, ParseError> at_rule_block(AtPrelude&& prelude, std::size_t, ParserInput& input) {
    std::string_view block = exhaust(input);
    kept.reserve(kept.size() + prelude.name.size() + prelude.text.size() + block.size() + 4);
    kept += '@';
    kept += prelude.name;  // decoded by the tokenizer: no U+0000 left
    append_preprocessed(kept, prelude.text);
    kept += '{';
    append_preprocessed(kept, block);
    kept += "} ";
    return Item{};
  }
  std::expected<QualifiedPrelude, ParseError> qualified_prelude(std::size_t, ParserInput& input) {
    return exhaust(input);
  }
  std::expected<Item, ParseError> qualified_block(QualifiedPrelude&& selector_text, std::size_t, ParserInput& input) {
    // An uncollected rule's block is skipped unread: its declarations would
    // belong to no rule.
    if (!collect_rules) {
      if (keep_pseudo_rules) keep_if_pseudo_rule(selector_text, exhaust(input), kept, scratch);
      return Item{};
    }
    if (!keep_pseudo_rules) return read_style_rule(selector_text, input, sheet, reading);
    const std::size_t block_start = input.position();
    StyleRule rule = read_style_rule(selector_text, input, sheet, reading);
    keep_if_pseudo_rule(selector_text, input.slice_from(block_start), kept, scratch);
    return rule;
  }
};

// Parses one source into `sheet`, appending; `kept` is the kept rule text
// when anything is kept, else null.
void parse_source(std::string_view source, ParsedStylesheet& sheet, std::string* kept, bool keep_at_rules,
                  bool collect_rules, bool keep_pseudo_rules, BlockReading reading) {
  ParserInput input(source);
  if (keep_at_rules) {
    AtRuleKeepingParser callbacks{sheet, *kept, collect_rules, keep_pseudo_rules, {}, reading};
    RuleListReader reader(input, callbacks);
    while (reader.next_to([&](RuleResult<AtRuleKeepingParser>&& item) {
      if (item && *item) sheet.rules.push_back(**item);
    })) {
    }
    return;
  }
  RuleListParser callbacks{sheet, keep_pseudo_rules ? kept : nullptr, {}, reading};
  RuleListReader reader(input, callbacks);
  while (reader.next_to([&](RuleResult<RuleListParser>&& item) {
    if (item) sheet.rules.push_back(*item);
  })) {
  }
}

}  // namespace

ParsedStylesheet parse_stylesheet(std::string_view text, bool keep_at_rules, bool collect_rules,
                                  PseudoRules pseudo_rules, BlockReading reading) {
  const std::size_t whole = text.size();
  return parse_stylesheet(text, std::span<const std::size_t>(&whole, 1), keep_at_rules, collect_rules,
                          pseudo_rules, reading);
}

ParsedStylesheet parse_stylesheet(std::string_view text, std::span<const std::size_t> source_ends,
                                  bool keep_at_rules, bool collect_rules, PseudoRules pseudo_rules,
                                  BlockReading reading) {
  ParsedStylesheet sheet;
  // One declaration per 30 bytes of CSS (at least 16), one rule per three
  // declarations, counted over all sources together.
  double estimate = std::round(static_cast<double>(text.size()) / 30.0);
  std::size_t declarations = estimate <= 16.0 ? 16 : static_cast<std::size_t>(estimate);
  sheet.declarations.reserve(declarations);
  sheet.rules.reserve(declarations / 3);

  std::string kept;
  const bool keep_pseudo_rules = pseudo_rules == PseudoRules::Keep;
  std::size_t start = 0;
  for (const std::size_t end : source_ends) {
    check_invariant(start <= end && end <= text.size(), "Invalid substring");
    if (end > start)
      parse_source(text.substr(start, end - start), sheet, &kept, keep_at_rules, collect_rules, keep_pseudo_rules,
                   reading);
    start = end;
  }
  if (start < text.size())
    parse_source(text.substr(start), sheet, &kept, keep_at_rules, collect_rules, keep_pseudo_rules,
                   reading);
  if (keep_at_rules || keep_pseudo_rules) sheet.at_rules_text = std::move(kept);
  return sheet;
}

}  // namespace morvane::css
