#pragma once
// A CSS text turned into style rules over one shared list of raw
// declarations, and, when at-rules are kept, the kept at-rule text.
// Every view borrows from the parsed CSS text, which must outlive the result.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::css {

struct Declaration {
  // The decoded property name: a view into the CSS text, or into a decoded
  // copy owned by the ParsedStylesheet (names containing escapes).
  std::string_view name;
  // The exact source text after the colon up to the terminating `;` or the
  // end of the block (whitespace, comments and `!important` included).
  std::string_view value;
};

struct StyleRule {
  std::string_view selector_text;
  std::size_t declarations_start = 0;
  std::size_t declarations_end = 0;
};

struct ParsedStylesheet {
  std::vector<StyleRule> rules;
  std::vector<Declaration> declarations;
  // The kept rule text: when at-rules are kept, every block at-rule, and
  // when pseudo rules are kept, every top-level style rule that can never
  // be inlined (css/pseudo_rules.h), in source order, each followed by one
  // space. Absent when neither is kept.
  std::optional<std::string> at_rules_text;
  // Storage for decoded names; a deque so views into it stay valid.
  std::deque<std::string> decoded_names;
};

// Whether style rules that can never be inlined are kept as text.
enum class PseudoRules : bool { Drop, Keep };

// How a stylesheet is read: its rule list by bytes and plain blocks
// (css/plain_declarations.h) straight from the text, with the tokenizer and
// the parsers where those do not apply, or everything by the tokenizer and
// the parsers, which is the definition the first way is checked against.
enum class BlockReading : bool { PlainFirst, TokensOnly };

// Parses one CSS source. `keep_at_rules`: collect block at-rules into
// at_rules_text; `collect_rules`: with keep_at_rules, whether style rules are
// recorded at all. Never fails.
[[nodiscard]] ParsedStylesheet parse_stylesheet(std::string_view text, bool keep_at_rules, bool collect_rules,
                                                PseudoRules pseudo_rules = PseudoRules::Drop,
                                                BlockReading reading = BlockReading::PlainFirst);

// Parses a text made of several CSS sources laid end to end, each on its own
// as browsers parse separate stylesheets: an unterminated block, string or
// comment ends with its source instead of swallowing the next one, and each
// source may open with its own @charset. Source k spans
// [source_ends[k-1], source_ends[k]) (the first starts at 0); the ends
// ascend, and text after the last end is one more source. Rules,
// declarations and kept at-rules of all sources share one result, in source
// order, and every view still points into `text`.
[[nodiscard]] ParsedStylesheet parse_stylesheet(std::string_view text, std::span<const std::size_t> source_ends,
                                                bool keep_at_rules, bool collect_rules,
                                                PseudoRules pseudo_rules = PseudoRules::Drop,
                                                BlockReading reading = BlockReading::PlainFirst);

}  // namespace morvane::css
