#include "html/serializer/at_rules.h"

#include <string_view>

#include "base/ascii.h"

namespace morvane::html {

namespace {

// Appends the kept CSS as the content of a style element. CSS from a linked
// stylesheet or the options may contain "</style" (in a string, say), which
// would end the element early and let the rest be read as HTML; it is written
// "<\/style", which CSS reads as the same text inside strings and comments.
void append_style_content(std::string& out, std::string_view css) {
  std::size_t start = 0;
  for (std::size_t i = css.find('<'); i != std::string_view::npos; i = css.find('<', i + 1)) {
    if (!base::starts_with_ignoring_ascii_case(css.substr(i), "</style")) continue;
    out.append(css.substr(start, i + 1 - start));
    out.push_back('\\');
    start = i + 1;
  }
  out.append(css.substr(start));
}

}  // namespace

void write_kept_at_rules(std::string& out, const ElementData& element, const SerializeOptions& options) {
  // Only the local name counts: a head in any namespace receives them. The
  // HTML parser always creates a head, so documents never lose their
  // at-rules; fragments have none and get nothing.
  if (element.name.local != atoms::head) return;
  if (!options.at_rules_text || options.at_rules_text->empty()) return;
  out.append("<style>");
  append_style_content(out, *options.at_rules_text);
  out.append("</style>");
}

}  // namespace morvane::html
