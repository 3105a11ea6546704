#pragma once
// Reads a declaration list made only of simple declarations, as most style
// attributes are: `name: value; ...` in printable ASCII, names as the plain
// reader takes them (css/plain_declarations.h), values without double
// quotes, escapes, comments, brackets or braces, with strings in
// apostrophes closed on their line and at most one level of parentheses,
// url() arguments as the plain reader takes them. Such a list is plain, and
// this reader, one pass over its bytes, reads from it what the plain reader
// reads: every declaration's name and value. For anything else it declines
// and the caller uses the plain reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/scan.h"
#include "css/ascii_name_bytes.h"

namespace morvane::css {

namespace simple_detail {

// What a byte is to the simple reader.
enum class Byte : std::uint8_t {
  Other,     // ends the simple subset
  Plain,     // needs nothing: most bytes of names and values
  Space,     // CSS white space
  Semicolon,
  Slash,     // a comment opener when "*" follows
  Bang,      // may mark the value important
  Open,      // "("
  Close,     // ")"
  Quote,     // "'"
};

inline constexpr std::array<Byte, 256> kBytes = [] {
  std::array<Byte, 256> bytes{};
  for (int c = 0x21; c < 0x7F; ++c) bytes[c] = Byte::Plain;
  for (const char c : {' ', '\t', '\n', '\r', '\f'}) bytes[static_cast<unsigned char>(c)] = Byte::Space;
  constexpr std::pair<char, Byte> kMarks[] = {{';', Byte::Semicolon}, {'/', Byte::Slash}, {'!', Byte::Bang},
                                              {'(', Byte::Open},      {')', Byte::Close}, {'\'', Byte::Quote}};
  for (const auto& [c, b] : kMarks) bytes[static_cast<unsigned char>(c)] = b;
  for (const char c : {'"', '\\', '[', ']', '{', '}'}) bytes[static_cast<unsigned char>(c)] = Byte::Other;
  return bytes;
}();

[[nodiscard]] constexpr Byte byte_at(std::string_view text, std::size_t i) {
  return kBytes[static_cast<unsigned char>(text[i])];
}

[[nodiscard]] constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Past the string that the apostrophe at `i` opens, or 0 when it holds a
// double quote (which is written otherwise), an escape, a line break or a
// byte that is not printable ASCII, or runs to the end.
[[nodiscard]] inline std::size_t string_end(std::string_view text, std::size_t i) {
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') return i + 1;
    const Byte b = byte_at(text, i);
    if (c == '"' || c == '\\' || (b != Byte::Plain && c != ' ' && b != Byte::Semicolon && b != Byte::Slash &&
                                    b != Byte::Bang && b != Byte::Open && b != Byte::Close)) {
      return 0;
    }
  }
  return 0;
}

// Where the unquoted argument of the url( whose "(" is at `open` ends, at
// its ")", or 0 unless it is made of printable ASCII other than spaces,
// quotes, backslashes, brackets, braces, "(", ";" and comment openers.
[[nodiscard]] inline std::size_t url_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ')') return i;
    const Byte b = byte_at(text, i);
    if (b == Byte::Slash) {
      if (i + 1 < text.size() && text[i + 1] == '*') return 0;
    } else if (b != Byte::Plain && b != Byte::Bang) {
      return 0;
    }
  }
  return 0;
}

// Where the run of plain and white-space bytes from `i` ends: four bytes
// at a time while they last.
[[nodiscard]] inline std::size_t skip_quiet(std::string_view text, std::size_t i) {
  const auto quiet = [&](std::size_t k) {
    const Byte b = byte_at(text, k);
    return b == Byte::Plain || b == Byte::Space;
  };
  const std::size_t n = text.size();
  while (i + 4 <= n && quiet(i) && quiet(i + 1) && quiet(i + 2) && quiet(i + 3)) i += 4;
  while (i < n && quiet(i)) ++i;
  return i;
}

}  // namespace simple_detail

// Calls on_declaration(name, value, has_bang) for each declaration of
// `text`, `value` without the white space around it and `has_bang` telling
// whether it holds a "!". Returns false, after some calls, when `text` is
// not simple.
template <typename OnDeclaration>
[[nodiscard]] bool read_simple_declarations(std::string_view text, OnDeclaration&& on_declaration) {
  using simple_detail::Byte;
  using simple_detail::byte_at;
  using simple_detail::is_space;
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && (is_space(text[i]) || text[i] == ';')) ++i;
    if (i == n) return true;
    const std::size_t name_start = i;
    if (text[i] == '-') ++i;
    const bool starts_name = i < n && (((text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'z') || text[i] == '_');
    if (!starts_name) return false;
    // Names run to a dozen bytes and more: a block at a time.
    i = base::find_first<kNotAsciiNameChar>(text, i);
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < n && is_space(text[i])) ++i;
    if (i == n || text[i] != ':') return false;
    ++i;
    while (i < n && is_space(text[i])) ++i;
    const std::size_t value_start = i;
    bool has_bang = false;
    bool in_parentheses = false;
    for (;; ++i) {
      i = simple_detail::skip_quiet(text, i);
      if (i == n) break;
      const Byte b = byte_at(text, i);
      if (b == Byte::Semicolon) break;
      if (b == Byte::Slash) {
        if (i + 1 < n && text[i + 1] == '*') return false;
      } else if (b == Byte::Bang) {
        has_bang = true;
      } else if (b == Byte::Quote) {
        const std::size_t end = simple_detail::string_end(text, i);
        if (end == 0) return false;
        i = end - 1;
      } else if (b == Byte::Open) {
        if (in_parentheses) return false;  // a second level is not simple
        in_parentheses = true;
        // A url( with an unquoted argument reads it as one token, to its ")".
        const bool after_url =
            i >= 3 && (text[i - 3] | 0x20) == 'u' && (text[i - 2] | 0x20) == 'r' && (text[i - 1] | 0x20) == 'l';
        std::size_t argument = i + 1;
        while (argument < n && is_space(text[argument])) ++argument;
        if (after_url && (argument == n || text[argument] != '\'')) {
          const std::size_t close = simple_detail::url_end(text, i);
          if (close == 0) return false;
          i = close - 1;
        }
      } else if (b == Byte::Close && in_parentheses) {
        in_parentheses = false;
      } else {
        return false;
      }
    }
    if (in_parentheses) return false;
    std::size_t value_end = i;
    while (value_end > value_start && is_space(text[value_end - 1])) --value_end;
    on_declaration(name, text.substr(value_start, value_end - value_start), has_bang);
  }
}

}  // namespace morvane::css
