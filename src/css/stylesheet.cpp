#include "css/stylesheet.h"

#include <cmath>
#include <cstdint>
#include <expected>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/scan.h"
#include "base/utf8.h"
#include "css/ascii_name_bytes.h"
#include "css/declaration_list.h"
#include "css/parser_input.h"
#include "css/plain_declarations.h"
#include "css/pseudo_rules.h"
#include "css/rule_list.h"
#include "css/tokenizer.h"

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

// Appends a block at-rule to the kept text, re-assembled from its source:
// "@", its name, its prelude, "{", its block's contents, "}" and a space.
// The name is decoded (no U+0000 is left in it).
void append_kept_at_rule(std::string& kept, std::string_view name, std::string_view prelude, std::string_view block) {
  kept.reserve(kept.size() + name.size() + prelude.size() + block.size() + 4);
  kept += '@';
  kept += name;
  append_preprocessed(kept, prelude);
  kept += '{';
  append_preprocessed(kept, block);
  kept += "} ";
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
    append_kept_at_rule(kept, prelude.name, prelude.text, exhaust(input));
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

// What one source is read for.
struct SourceReading {
  bool keep_at_rules;
  bool collect_rules;  // with keep_at_rules: whether style rules are recorded
  bool keep_pseudo_rules;
};

constexpr std::uint32_t type_bit(TokenType type) { return 1u << static_cast<unsigned>(type); }

bool is_ascii_name_start(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; }

// The end of the at-keyword that starts at `at`, when its name is ASCII name
// characters only, so that the name is its own source text; else nothing
// (the tokenizer then reads it, decoding what needs decoding).
std::optional<std::size_t> plain_at_keyword_end(std::string_view css, std::size_t at) {
  std::size_t i = at + 1;
  if (i < css.size() && css[i] == '-') ++i;
  if (i >= css.size() || !(is_ascii_name_start(css[i]) || (css[i] == '-' && i == at + 2))) return std::nullopt;
  const std::size_t end = base::find_first<kNotAsciiNameChar>(css, i);
  if (end < css.size() && (css[end] == '\\' || css[end] == '\0' || static_cast<unsigned char>(css[end]) >= 0x80))
    return std::nullopt;
  return end;
}

// Reads the rule list of one source (over `input`) by its bytes, with the
// tokenizer's block skipping and the plain declaration reader where bytes
// alone do not tell, without building tokens or parser frames: what the
// rule-list parser and the callbacks above do, item for item. An item that
// does not start plainly (an escaped or non-ASCII at-keyword, "<!--", "-->",
// a "-" that may start a custom property) is handed to `read_item`, which
// reads it with the rule-list parser from its first byte and returns where
// it ended; a style rule whose block is not plain has its block read by the
// declaration-list parser.
template <class ReadItem>
void read_rule_list_by_bytes(std::string_view css, ParserInput& input, ParsedStylesheet& sheet, std::string* kept,
                             const SourceReading& reading, std::string& scratch, ReadItem&& read_item) {
  const std::size_t n = css.size();
  Tokenizer& tokenizer = input.tokenizer();
  std::vector<TokenType> blocks;
  bool first_rule = true;
  // Past the "{" block whose contents start at `from`; `contents_end` is
  // where they end (the "}", or the end of the text). Braces alone are
  // counted up to the first byte of any other structure; the tokenizer
  // takes over from the brace before it, with as many blocks open.
  auto skip_curly_block = [&](std::size_t from, std::size_t& contents_end) {
    std::size_t depth = 1;
    std::size_t i = from;
    for (;;) {
      i = base::find_first<kBlockStructureBytes>(css, i);
      if (i >= n) {
        contents_end = n;
        return n;
      }
      if (css[i] == '{') {
        ++depth;
      } else if (css[i] == '}') {
        if (--depth == 0) {
          contents_end = i;
          return i + 1;
        }
      } else {
        break;
      }
      from = ++i;
    }
    tokenizer.seek(from);
    blocks.assign(depth, TokenType::CloseCurlyBracket);
    tokenizer.skip_blocks(blocks);
    contents_end = blocks.empty() ? tokenizer.position() - 1 : tokenizer.position();
    return tokenizer.position();
  };
  // Past the rule's ";" or "{" block, or at the end.
  auto skip_to_after = [&](std::size_t from, std::uint32_t stops) {
    tokenizer.seek(from);
    blocks.clear();
    tokenizer.skip_until(stops, blocks);
    const std::size_t stop = tokenizer.position();
    if (stop >= n) return n;
    std::size_t contents_end = 0;
    return css[stop] == ';' ? stop + 1 : skip_curly_block(stop + 1, contents_end);
  };
  std::size_t position = 0;
  for (;;) {
    tokenizer.seek(position);
    tokenizer.skip_whitespace_and_comments();
    const std::size_t start = tokenizer.position();
    if (start >= n) return;
    const char first = css[start];
    if (first == '@') {
      const std::optional<std::size_t> name_end = plain_at_keyword_end(css, start);
      if (!name_end) {
        position = read_item(start, first_rule);
        first_rule = false;
        continue;
      }
      const std::string_view name = css.substr(start + 1, *name_end - start - 1);
      constexpr std::uint32_t kPreludeStops = type_bit(TokenType::Semicolon) | type_bit(TokenType::CurlyBracketBlock);
      if (first_rule && base::equals_ignoring_ascii_case(name, "charset")) {
        first_rule = false;
        position = skip_to_after(*name_end, kPreludeStops);
        continue;
      }
      first_rule = false;
      if (!reading.keep_at_rules) {
        position = skip_to_after(*name_end, kPreludeStops);
        continue;
      }
      tokenizer.seek(*name_end);
      blocks.clear();
      tokenizer.skip_until(kPreludeStops, blocks);
      const std::size_t stop = tokenizer.position();
      // Without a block the at-rule is dropped.
      if (stop >= n) return;
      if (css[stop] == ';') {
        position = stop + 1;
        continue;
      }
      std::size_t contents_end = 0;
      position = skip_curly_block(stop + 1, contents_end);
      append_kept_at_rule(*kept, name, css.substr(*name_end, stop - *name_end),
                          css.substr(stop + 1, contents_end - stop - 1));
      continue;
    }
    if (first == '<' || first == '-' || first == '\\') {
      position = read_item(start, first_rule);
      first_rule = false;
      continue;
    }
    // A style rule: its prelude runs to the "{" outside every block, which
    // is its first structure byte unless it holds other structures.
    first_rule = false;
    std::size_t open = base::find_first<kBlockStructureBytes>(css, start);
    if (open < n && css[open] != '{') {
      blocks.clear();
      tokenizer.skip_until(type_bit(TokenType::CurlyBracketBlock), blocks);
      open = tokenizer.position();
    }
    if (open >= n) return;  // a prelude without a block
    const std::string_view selector_text = css.substr(start, open - start);
    std::size_t contents_end = 0;
    if (!reading.keep_at_rules || reading.collect_rules) {
      const std::size_t declarations_start = sheet.declarations.size();
      const std::optional<std::size_t> plain_end =
          read_plain_declarations(css, open + 1, true, [&](std::string_view name, std::string_view value) {
            sheet.declarations.push_back(Declaration{name, value});
          });
      if (plain_end) {
        sheet.rules.push_back(StyleRule{selector_text, declarations_start, sheet.declarations.size()});
        contents_end = *plain_end;
        position = contents_end < n ? contents_end + 1 : n;
      } else {
        // The block alone goes to the declaration-list parser; the prelude
        // stands as read.
        sheet.declarations.resize(declarations_start);
        input.reset(ParserInput::State{open, TokenType::EndOfInput});
        (void)input.next();  // the "{"
        sheet.rules.push_back(input.parse_nested_block([&](ParserInput& block) {
          const StyleRule rule = read_style_rule(selector_text, block, sheet, BlockReading::TokensOnly);
          contents_end = block.position();
          return rule;
        }));
        position = input.position();
      }
    } else {
      position = skip_curly_block(open + 1, contents_end);
    }
    if (reading.keep_pseudo_rules)
      keep_if_pseudo_rule(selector_text, css.substr(open + 1, contents_end - open - 1), *kept, scratch);
  }
}

// Parses one source into `sheet`, appending; `kept` is the kept rule text
// when anything is kept, else null.
void parse_source(std::string_view source, ParsedStylesheet& sheet, std::string* kept, const SourceReading& reading,
                  BlockReading block_reading) {
  ParserInput input(source);
  // The rule-list parser, from `start`, for one item of the byte reading.
  auto read_item_with = [&](auto& reader, auto&& sink) {
    return [&reader, &input, sink, n = source.size()](std::size_t start, bool first_rule) {
      input.reset(ParserInput::State{start, TokenType::EndOfInput});
      if (!first_rule) reader.note_rule_read();
      if (!reader.next_to(sink)) return n;
      // A rejected at-rule leaves its block for the next read to skip.
      input.skip_pending_block();
      return input.position();
    };
  };
  std::string scratch;
  if (reading.keep_at_rules) {
    AtRuleKeepingParser callbacks{sheet, *kept, reading.collect_rules, reading.keep_pseudo_rules, {}, block_reading};
    RuleListReader reader(input, callbacks);
    auto sink = [&sheet](RuleResult<AtRuleKeepingParser>&& item) {
      if (item && *item) sheet.rules.push_back(**item);
    };
    if (block_reading == BlockReading::PlainFirst) {
      read_rule_list_by_bytes(source, input, sheet, kept, reading, scratch, read_item_with(reader, sink));
      return;
    }
    while (reader.next_to(sink)) {
    }
    return;
  }
  RuleListParser callbacks{sheet, reading.keep_pseudo_rules ? kept : nullptr, {}, block_reading};
  RuleListReader reader(input, callbacks);
  auto sink = [&sheet](RuleResult<RuleListParser>&& item) {
    if (item) sheet.rules.push_back(*item);
  };
  if (block_reading == BlockReading::PlainFirst) {
    read_rule_list_by_bytes(source, input, sheet, kept, reading, scratch, read_item_with(reader, sink));
    return;
  }
  while (reader.next_to(sink)) {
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
  const SourceReading source_reading{keep_at_rules, collect_rules, keep_pseudo_rules};
  std::size_t start = 0;
  for (const std::size_t end : source_ends) {
    check_invariant(start <= end && end <= text.size(), "Invalid substring");
    if (end > start) parse_source(text.substr(start, end - start), sheet, &kept, source_reading, reading);
    start = end;
  }
  if (start < text.size()) parse_source(text.substr(start), sheet, &kept, source_reading, reading);
  if (keep_at_rules || keep_pseudo_rules) sheet.at_rules_text = std::move(kept);
  return sheet;
}

}  // namespace morvane::css
