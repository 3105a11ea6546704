#pragma once
// What the insertion modes share: token tests, whitespace splitting and the
// tag groups that several modes name. Only the tree builder's files include
// it.

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/scan.h"
#include "html/node/atom.h"
#include "html/parser/tag_sets.h"
#include "html/parser/token.h"

namespace morvane::html::mode_support {

inline bool is_start(const Token& t) { return t.type == TokenType::StartTag; }
inline bool is_end(const Token& t) { return t.type == TokenType::EndTag; }
inline bool is_chars(const Token& t) {
  return t.type == TokenType::Characters || t.type == TokenType::NullCharacter;
}

// The bytes that is_html_space() holds.
inline constexpr auto kHtmlSpace = base::any_of(" \t\n\f\r");
static_assert([] {
  for (int b = 0; b < 256; ++b)
    if (base::holds<kHtmlSpace>(static_cast<unsigned char>(b)) != is_html_space(static_cast<char>(b))) return false;
  return true;
}());

// Text between the tags of a table or a layout is mostly indentation, often
// longer than a word: scanned a block at a time.
inline std::size_t leading_space(std::string_view text) {
  return base::find_first<base::none_of(kHtmlSpace)>(text, 0);
}

inline bool has_non_space(std::string_view text) { return leading_space(text) != text.size(); }

// Splits off the leading whitespace of a character token. Returns the
// whitespace; the token keeps the rest (a null character is never space).
inline std::string_view take_leading_space(Token& t) {
  if (t.type != TokenType::Characters) return {};
  const std::size_t n = leading_space(t.text);
  const std::string_view space = t.text.substr(0, n);
  t.text.remove_prefix(n);
  return space;
}

// The whitespace of a character token, for the modes that insert each
// whitespace character and ignore every other one (framesets, a column group
// that is not the current node): a run may mix both, as in "a b".
inline std::string keep_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (is_html_space(c)) out.push_back(c);
  return out;
}

inline bool chars_empty(const Token& t) { return t.type == TokenType::Characters && t.text.empty(); }

inline std::optional<std::string_view> attribute_value(const Token& t, std::string_view name) {
  for (const TokenAttribute& a : t.attributes)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

inline bool is_hidden_input(const Token& t) {
  const auto type_value = attribute_value(t, "type");
  return type_value && base::equals_ignoring_ascii_case(*type_value, "hidden");
}

inline constexpr AtomSet kHeadings = {atoms::h1, atoms::h2, atoms::h3, atoms::h4, atoms::h5,
    atoms::h6};
inline constexpr AtomSet kFormatting = {atoms::b, atoms::big, atoms::code, atoms::em, atoms::font,
    atoms::i, atoms::s, atoms::small, atoms::strike, atoms::strong, atoms::tt, atoms::u};
inline constexpr AtomSet kInHeadStartTags = {atoms::base, atoms::basefont, atoms::bgsound,
    atoms::link, atoms::meta, atoms::noframes, atoms::script, atoms::style, atoms::template_,
    atoms::title};
inline constexpr AtomSet kBlockStartTags = {atoms::address, atoms::article, atoms::aside,
    atoms::blockquote, atoms::center, atoms::details, atoms::dialog, atoms::dir, atoms::div,
    atoms::dl, atoms::fieldset, atoms::figcaption, atoms::figure, atoms::footer, atoms::header,
    atoms::hgroup, atoms::main, atoms::menu, atoms::nav, atoms::ol, atoms::p, atoms::search,
    atoms::section, atoms::summary, atoms::ul};
inline constexpr AtomSet kBlockEndTags = {atoms::address, atoms::article, atoms::aside,
    atoms::blockquote, atoms::button, atoms::center, atoms::details, atoms::dialog, atoms::dir,
    atoms::div, atoms::dl, atoms::fieldset, atoms::figcaption, atoms::figure, atoms::footer,
    atoms::header, atoms::hgroup, atoms::listing, atoms::main, atoms::menu, atoms::nav, atoms::ol,
    atoms::pre, atoms::search, atoms::section, atoms::summary, atoms::ul};
inline constexpr AtomSet kTableStructure = {atoms::caption, atoms::col, atoms::colgroup,
    atoms::frame, atoms::head, atoms::tbody, atoms::td, atoms::tfoot, atoms::th, atoms::thead,
    atoms::tr};

}  // namespace morvane::html::mode_support
