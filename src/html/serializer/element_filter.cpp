#include "html/serializer/element_filter.h"

#include <string_view>

namespace morvane::html {

bool filtered_element_kept(const Document& document, const ElementData& element, const SerializeOptions& options) {
  const Atom local = element.name.local;
  // Only the local name counts, so a style element inside SVG is treated
  // like an HTML one.
  if (local == atoms::style) {
    if (options.keep_style_tags) return true;
    for (const Attribute& attribute : document.attributes(element)) {
      if (attribute.name.local == atoms::data_morvane) return attribute.value == "keep";
    }
    return false;
  }
  if (local == atoms::link) {
    const std::optional<std::string_view> rel = document.attribute(element, atoms::rel);
    if (rel && *rel == "stylesheet") return options.keep_link_tags;
    return true;
  }
  // The fragment parser wraps its result in an html element; the inliner has
  // already moved the fragment's nodes out of it.
  if (local == atoms::html && options.mode == InputKind::Fragment) return false;
  return true;
}

}  // namespace morvane::html
