// Fuzz target: template code placeholders. The input is split at the first
// two NUL bytes into a start marker, an end marker and a text (markers
// default to "{{" and "}}" when empty). Encoding the text as HTML or as CSS
// (and rewriting it as gathered CSS) and restoring the result must give the
// text back byte for byte, except that the HTML may lose an `=""` right
// after an attribute name made of template code (the serializer writes one
// after every attribute without a value, and restoring drops it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib/code_blocks.h"
#include "lib/html_place.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// `restored` is `text` with some `=""` left out.
bool same_but_empty_values(std::string_view text, std::string_view restored) {
  constexpr std::string_view kEmpty = "=\"\"";
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < text.size()) {
    if (text.substr(i, 3) == kEmpty && restored.substr(j, 3) != kEmpty) {
      i += 3;
    } else if (j < restored.size() && text[i] == restored[j]) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  return j == restored.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view start = "{{";
  std::string_view end = "}}";
  if (const auto a = rest.find('\0'); a != std::string_view::npos) {
    if (const auto b = rest.find('\0', a + 1); b != std::string_view::npos) {
      if (a > 0) start = rest.substr(0, a);
      if (b > a + 1) end = rest.substr(a + 1, b - a - 1);
      rest = rest.substr(b + 1);
    }
  }
  const std::vector<morvane::CodeBlockMarkers> markers = {{std::string(start), std::string(end)}, {"<%", "%>"}};
  const std::array<std::string_view, 1> texts = {rest};

  morvane::TemplateCode html_code(markers, texts);
  std::string restored;
  html_code.restore(html_code.encode_html(rest), restored);
  check(same_but_empty_values(rest, restored));

  morvane::TemplateCode css_code(markers, texts);
  std::string css = css_code.encode_css(rest);
  std::vector<std::size_t> ends = {css.size()};
  css_code.prepare_css(css, ends, 0, 0);
  check(ends.size() == 1 && ends[0] == css.size());
  restored.clear();
  css_code.restore(css, restored);
  check(restored == rest);
  return 0;
}
