#pragma once
// Character reference resolution for the tokenizer: longest-prefix lookup in
// the named table, and the numeric reference fix-ups of the standard.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane::html {

struct NamedMatch {
  std::size_t length = 0;  // bytes of the name matched, 0 when none
  std::string_view value;  // UTF-8 replacement text
  [[nodiscard]] bool found() const { return length != 0; }
  [[nodiscard]] bool ends_with_semicolon(std::string_view text) const {
    return length != 0 && text[length - 1] == ';';
  }
};

// The longest name of the table that `text` starts with (the text after '&').
// Looks at no more than kLongestNamedEntity + 1 bytes.
[[nodiscard]] NamedMatch match_named_entity(std::string_view text);

// The code point that a numeric reference with value `code` stands for:
// NULL, surrogates and values beyond U+10FFFF become U+FFFD, 0x80-0x9F map
// through the windows-1252 table, everything else is kept.
[[nodiscard]] char32_t numeric_char_ref_value(std::uint32_t code);

}  // namespace morvane::html
