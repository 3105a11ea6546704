#pragma once
// Reads a declaration list made only of plain declarations, as most are:
// `name: value; ...` with ASCII identifiers for names (a letter or "_",
// possibly after one "-", then letters, digits, "_" and "-"), and values
// without escapes, comments, brackets, U+0000 or nested parentheses, whose
// strings and url() arguments are simple. What it reads is exactly what the
// CSS declaration-list parser reads from the same text (every declaration,
// with its name and raw value, and no error); for anything else it declines
// and the caller uses the parser.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/scan.h"
#include "css/ascii_name_bytes.h"

namespace morvane::css {

// Where the raw value that starts at `from` (just after a declaration's
// colon) ends: at its ";", at the end of `text`, or, when `in_block`, at a
// "}" that ends the block; nothing when the value is not plain.
[[nodiscard]] std::optional<std::size_t> plain_value_end(std::string_view text, std::size_t from, bool in_block);

// Every byte but CSS white space and ";": where the run between two
// declarations ends.
inline constexpr base::ByteSet<4> kNotSpaceOrSemicolon =
    base::none_of(base::ByteSet<4>{{base::ByteRange('\t', '\n'), base::ByteRange('\f', '\r'), ' ', ';'}});

// Calls on_declaration(name, value) for each declaration of the list that
// starts at `from` and runs to the end of `text` or, when `in_block`, to the
// first "}" between declarations or ending a value (the end of a rule
// block's contents). Returns where the list ended (that "}", or the end of
// the text), or nothing when the list is not plain, after some calls.
template <typename OnDeclaration>
[[nodiscard]] std::optional<std::size_t> read_plain_declarations(std::string_view text, std::size_t from,
                                                                bool in_block, OnDeclaration&& on_declaration) {
  constexpr auto is_white_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  constexpr auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const std::size_t n = text.size();
  std::size_t i = from;
  for (;;) {
    i = static_cast<std::size_t>(base::find_first_bytewise<kNotSpaceOrSemicolon>(text.data() + i, text.data() + n) -
                                 text.data());
    if (i == n || (in_block && text[i] == '}')) return i;
    const std::size_t name_start = i;
    if (text[i] == '-') ++i;
    if (i == n || !(is_letter(text[i]) || text[i] == '_')) return std::nullopt;
    // Names run to a dozen bytes and more: a block at a time.
    i = base::find_first<kNotAsciiNameChar>(text, i);
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < n && is_white_space(text[i])) ++i;
    if (i == n || text[i] != ':') return std::nullopt;
    ++i;
    const std::optional<std::size_t> end = plain_value_end(text, i, in_block);
    if (!end) return std::nullopt;
    on_declaration(name, text.substr(i, *end - i));
    i = *end;
  }
}

}  // namespace morvane::css
