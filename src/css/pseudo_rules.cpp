#include "css/pseudo_rules.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/ascii.h"
#include "css/selector_parser.h"
#include "css/tokenizer.h"

namespace morvane::css {
namespace {

// Pseudo-classes for a state of the reader's: how they are interacted with
// (hover, focus, ...), what their form controls hold (checked, valid, ...),
// the history and location of the reader (visited, target). The dialect
// knows some of them and makes them match nothing; the others it rejects.
constexpr std::array<std::string_view, 29> kStatePseudoClasses = {
    "active",        "autofill",         "checked",     "default",     "disabled",    "enabled",
    "focus",         "focus-visible",    "focus-within", "fullscreen", "hover",       "in-range",
    "indeterminate", "invalid",          "modal",       "optional",    "out-of-range", "paused",
    "placeholder-shown", "playing",      "read-only",   "read-write",  "required",    "target",
    "target-within", "user-invalid",     "user-valid",  "valid",       "visited",
};

// Pseudo-elements that may be written with one colon.
constexpr std::array<std::string_view, 4> kLegacyPseudoElements = {"before", "after", "first-line", "first-letter"};

// Counts the blocks `t` opens or closes into `depth`; whether it did. A
// closing bracket with no block open is an ordinary token.
bool track_block_depth(const Token& t, std::size_t& depth) {
  if (t.opens_block()) {
    ++depth;
    return true;
  }
  if ((t.is(TokenType::CloseParenthesis) || t.is(TokenType::CloseSquareBracket) ||
       t.is(TokenType::CloseCurlyBracket)) &&
      depth > 0) {
    --depth;
    return true;
  }
  return false;
}

[[nodiscard]] bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view n) { return base::equals_ignoring_ascii_case(name, n); });
}

// Vendor-prefixed names (-webkit-autofill, -ms-input-placeholder) are the
// vendor's states and pseudo-elements.
[[nodiscard]] bool is_vendor_prefixed(std::string_view name) { return name.size() > 1 && name[0] == '-'; }

// Stands in for a state pseudo-class or a pseudo-element when the rest of
// the selector is checked against the dialect: one that parses and weighs
// like a pseudo-class.
constexpr std::string_view kStandIn = ":hover";

struct Tokens {
  explicit Tokens(std::string_view text) : tokenizer(text) {
    for (Token t = tokenizer.next(); !t.is(TokenType::EndOfInput); t = tokenizer.next()) list.push_back(t);
  }
  Tokenizer tokenizer;  // owns decoded values
  std::vector<Token> list;
};

// The index just past the block that the opener at `i` opens (to the end
// when it is not closed).
[[nodiscard]] std::size_t past_block(const std::vector<Token>& tokens, std::size_t i) {
  std::size_t depth = 0;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].opens_block()) {
      ++depth;
    } else if (tokens[i].is(TokenType::CloseParenthesis) || tokens[i].is(TokenType::CloseSquareBracket) ||
               tokens[i].is(TokenType::CloseCurlyBracket)) {
      if (depth > 0 && --depth == 0) return i + 1;
    }
  }
  return tokens.size();
}

}  // namespace

SelectorUse classify_selector(std::string_view selector) {
  const Tokens tokens(selector);
  const std::vector<Token>& list = tokens.list;
  std::string rewritten;
  rewritten.reserve(selector.size());
  bool found = false;
  bool after_pseudo_element = false;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < list.size();) {
    const Token& t = list[i];
    if (depth == 0 && t.is(TokenType::Colon) && i + 1 < list.size()) {
      const Token& next = list[i + 1];
      const bool double_colon = next.is(TokenType::Colon);
      const Token* name = double_colon ? (i + 2 < list.size() ? &list[i + 2] : nullptr) : &next;
      if (name != nullptr) {
        const bool ident = name->is(TokenType::Ident);
        const bool function = name->is(TokenType::Function);
        const bool pseudo_element =
            (double_colon && (ident || function)) || (!double_colon && ident && is_one_of(name->value, kLegacyPseudoElements));
        const bool state = !double_colon && ident &&
                           (is_one_of(name->value, kStatePseudoClasses) || is_vendor_prefixed(name->value));
        if (pseudo_element || state) {
          found = true;
          after_pseudo_element = after_pseudo_element || pseudo_element;
          rewritten.append(kStandIn);
          const std::size_t name_index = double_colon ? i + 2 : i + 1;
          i = function ? past_block(list, name_index) : name_index + 1;
          continue;
        }
      }
    }
    // Only pseudo-classes and pseudo-elements may follow a pseudo-element.
    if (after_pseudo_element && depth == 0 && !t.is_trivia()) return SelectorUse::Invalid;
    track_block_depth(t, depth);
    rewritten.append(t.source);
    ++i;
  }
  if (!found) return parse_selector_list(selector) ? SelectorUse::Inlinable : SelectorUse::Invalid;
  return parse_selector_list(rewritten) ? SelectorUse::NeverInlinable : SelectorUse::Invalid;
}

bool append_never_inlinable_selectors(std::string_view selector_text, std::string& out) {
  // Every state pseudo-class and pseudo-element follows a colon, which no
  // escape can stand for.
  if (selector_text.find(':') == std::string_view::npos) return false;
  // Split at commas outside blocks; strings are single tokens.
  const Tokens tokens(selector_text);
  struct Piece {
    std::size_t start;
    std::size_t end;
  };
  std::vector<Piece> pieces;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (const Token& t : tokens.list) {
    if (!track_block_depth(t, depth) && depth == 0 && t.is(TokenType::Comma)) {
      pieces.push_back(Piece{start, t.start});
      start = t.end();
    }
  }
  pieces.push_back(Piece{start, selector_text.size()});

  std::vector<bool> keep(pieces.size());
  bool all = true;
  bool any = false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    keep[k] = classify_selector(selector_text.substr(pieces[k].start, pieces[k].end - pieces[k].start)) ==
              SelectorUse::NeverInlinable;
    all = all && keep[k];
    any = any || keep[k];
  }
  if (!any) return false;
  if (all) {
    out.append(selector_text);
    return true;
  }
  // Each kept selector trimmed to its first and last tokens that are
  // neither white space nor comments, found in one pass over the tokens.
  std::vector<Piece> trimmed(pieces.size(), Piece{std::string_view::npos, 0});
  std::size_t k = 0;
  for (const Token& t : tokens.list) {
    while (k + 1 < pieces.size() && t.start >= pieces[k].end) ++k;
    if (t.is_trivia() || t.start < pieces[k].start || t.end() > pieces[k].end) continue;
    trimmed[k].start = std::min(trimmed[k].start, t.start);
    trimmed[k].end = std::max(trimmed[k].end, t.end());
  }
  bool first = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!keep[i]) continue;
    if (!first) out.append(", ");
    out.append(selector_text.substr(trimmed[i].start, trimmed[i].end - trimmed[i].start));
    first = false;
  }
  return true;
}

}  // namespace morvane::css
