#include "css/plain_declarations.h"

#include <array>

#include "base/scan.h"

namespace morvane::css {

namespace {

constexpr bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The bytes that can make a value more than a run of simple tokens up to the
// next ";": strings, escapes, comments ("/" when "*" follows), blocks,
// U+0000. Folded pairs: "[" and "{", "]" and "}", "(" and ")".
constexpr base::ByteSet<9> kNotPlain = [] {
  base::ByteSet<9> set;
  set.ranges = {base::ByteRange('"'),
                base::ByteRange('\''),
                base::ByteRange('\\'),
                base::ByteRange('/'),
                base::ByteRange(';'),
                base::ByteRange('\0'),
                base::ByteRange('{', '{', 0x20),
                base::ByteRange('}', '}', 0x20),
                base::ByteRange(')', ')', 0x01)};
  return set;
}();

// The end of the string that starts with the quote at `i`, just past its
// closing quote, or 0 when it holds an escape, a line break or U+0000 or
// runs to the end.
std::size_t plain_string_end(std::string_view value, std::size_t i) {
  const char quote = value[i];
  for (++i; i < value.size(); ++i) {
    const char c = value[i];
    if (c == quote) return i + 1;
    if (c == '\\' || c == '\n' || c == '\r' || c == '\f' || c == '\0') return 0;
  }
  return 0;
}

// Whether the "(" at `open` may open a url token: it follows "url" in any
// case (the name may be longer, or start after "<!--"). An unquoted argument
// of a url token is one token, which a quote or a space inside would turn
// into something else; plain_url_end reads only what both readings agree on.
bool opens_url(std::string_view value, std::size_t open) {
  if (open < 3) return false;
  const std::string_view name = value.substr(open - 3, 3);
  return (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
}

// The end of the unquoted url argument after the "(" at `open`, at its ")",
// or 0 unless it is made only of printable characters other than spaces and
// those of kNotPlain but "/" (not before "*"): then it ends at the same ")"
// whether it is a url token or, after a longer name, a block of simple
// tokens.
std::size_t plain_url_end(std::string_view value, std::size_t open) {
  for (std::size_t i = open + 1; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == ')') return i;
    if (c <= 0x20 || c == 0x7F || (base::holds<kNotPlain>(c) && c != '/')) return 0;
    if (c == '/' && i + 1 < value.size() && value[i + 1] == '*') return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::size_t> plain_value_end(std::string_view text, std::size_t from, bool in_block) {
  // To the next ";" (or "}" closing the block) outside strings and
  // parentheses: simple strings, and one level of parentheses without ";"
  // or "}" inside.
  const std::size_t n = text.size();
  std::size_t i = from;
  bool in_parentheses = false;
  while (i < n) {
    i = base::find_first<kNotPlain>(text, i);
    if (i == n) break;
    const char c = text[i];
    if (c == ';' || (c == '}' && in_block)) {
      if (in_parentheses) return std::nullopt;
      break;
    }
    if (c == '/' && (i + 1 == n || text[i + 1] != '*')) {
      ++i;
    } else if (c == '"' || c == '\'') {
      i = plain_string_end(text, i);
      if (i == 0) return std::nullopt;
    } else if (c == '(' && !in_parentheses) {
      in_parentheses = true;
      std::size_t argument = i + 1;
      while (argument < n && is_white_space(text[argument])) ++argument;
      if (opens_url(text, i) && (argument == n || (text[argument] != '"' && text[argument] != '\''))) {
        i = plain_url_end(text, i);  // at its ")"
        if (i == 0) return std::nullopt;
      } else {
        ++i;
      }
    } else if (c == ')' && in_parentheses) {
      in_parentheses = false;
      ++i;
    } else {
      return std::nullopt;
    }
  }
  if (in_parentheses) return std::nullopt;
  return i;
}

}  // namespace morvane::css
