#pragma once
// UTF-16 and Latin-1 beside UTF-8: the conversions where text crosses into
// and out of JavaScript, whose strings are sequences of UTF-16 units and are
// stored one byte a character when every character fits (Latin-1). Decoding
// and encoding single characters is utf8.h's; these run over whole texts,
// with the ASCII runs that markup mostly is taken 16 bytes at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::base {

// Writes the UTF-8 form of `units` at `out`, which has room for 3 bytes a
// unit, and returns the number of bytes written. A surrogate that is not
// part of a pair becomes U+FFFD, as JavaScript engines write it.
[[nodiscard]] std::size_t utf16_to_utf8(std::u16string_view units, char* out) noexcept;
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view units);

// Writes the UTF-16 form of UTF-8 `text` at `out`, which has room for one
// unit a byte, and returns the number of units written. Each maximal
// ill-formed subpart becomes U+FFFD, as into_valid_utf8 has it.
[[nodiscard]] std::size_t utf8_to_utf16(std::string_view text, char16_t* out) noexcept;

// Text as JavaScript stores it: one byte a character when every character
// is at most U+00FF (Latin-1), else UTF-16 units.
struct JsText {
  enum class Form { Latin1, Utf16 };
  Form form = Form::Latin1;
  // The text in its form. The other form's buffer is empty, and holds
  // memory the caller may reuse.
  std::string latin1;    // Form::Latin1
  std::u16string utf16;  // Form::Utf16
};

// `text` (UTF-8, possibly ill-formed) as a JavaScript string holds it, each
// maximal ill-formed subpart becoming U+FFFD (as into_valid_utf8 has it): in
// one pass that finds out the form and converts. ASCII is already Latin-1
// and is kept as it is; other Latin-1 text is narrowed in place; only text
// with wider characters is widened, into `units` (whose memory is used when
// it is enough).
[[nodiscard]] JsText utf8_to_js_text(std::string text, std::u16string units = {});

}  // namespace morvane::base
