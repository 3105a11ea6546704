#include "html/serializer/escape.h"

#include "base/scan.h"

namespace morvane::html {
namespace {

enum class Mode { Text, Attribute };

// Bytes that may start a replacement. 0xC2 is the first byte of U+00A0
// (C2 A0); the second byte decides. Any other character passes through.
template <Mode mode>
constexpr auto kSpecial = [] {
  if constexpr (mode == Mode::Text) {
    return base::any_of("&\xC2<>");
  } else {
    return base::any_of("&\xC2\"");
  }
}();

// The position of the first special byte at or after `i`, or `n`. Most text
// is long runs of ordinary characters.
template <Mode mode>
inline std::size_t next_special(const char* data, std::size_t i, std::size_t n) {
  return base::find_first<kSpecial<mode>>({data, n}, i);
}

template <Mode mode>
void append_escaped(std::string& out, std::string_view text) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < n) {
    i = next_special<mode>(data, i, n);
    if (i >= n) break;
    std::string_view replacement;
    std::size_t width = 1;
    switch (data[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      default:  // 0xC2: only C2 A0 is replaced
        if (i + 1 < n && static_cast<unsigned char>(data[i + 1]) == 0xA0) {
          replacement = "&nbsp;";
          width = 2;
        }
        break;
    }
    if (replacement.empty()) {
      ++i;
      continue;
    }
    out.append(data + run_start, i - run_start);
    out.append(replacement);
    i += width;
    run_start = i;
  }
  out.append(data + run_start, n - run_start);
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped<Mode::Text>(out, text); }

void append_escaped_attribute(std::string& out, std::string_view text) {
  append_escaped<Mode::Attribute>(out, text);
}

}  // namespace morvane::html
