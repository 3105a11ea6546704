#pragma once
// The input stream preprocessing of the HTML standard, done once over the
// whole document before tokenizing.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::html {

// A leading U+FEFF is dropped, CR and CRLF become LF, and every invalid
// UTF-8 sequence (each maximal subpart, as the standard's UTF-8 decoder has
// it) becomes U+FFFD, so that every later stage can take the text as valid
// UTF-8. U+0000 is left to the tokenizer. `out` is replaced.
void preprocess_input(std::string_view in, std::string& out);

// What the caller knows of the input's bytes. Text made from UTF-16 units
// (a JavaScript string) is valid UTF-8 by construction and needs no check.
enum class InputEncoding { Unchecked, ValidUtf8 };

// The length of the prefix of `in` that preprocess_input would copy
// unchanged: up to the first CR or invalid UTF-8 sequence (0 when `in`
// starts with a U+FEFF). Ordinary documents are unchanged throughout. With
// InputEncoding::ValidUtf8, `in` must be valid UTF-8, and only the CR and
// the U+FEFF are looked for.
[[nodiscard]] std::size_t unchanged_prefix(std::string_view in,
                                           InputEncoding encoding = InputEncoding::Unchecked);

}  // namespace morvane::html
