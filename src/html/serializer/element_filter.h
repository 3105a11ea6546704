#pragma once
// Decides whether the serializer writes an element at all: style elements,
// stylesheet links and (for fragments) the html wrapper are dropped, each
// with everything inside it, unless an option or a marker keeps them.

#include "html/document/document.h"
#include "html/node/node.h"
#include "html/serializer/serialize_options.h"

namespace morvane::html {

// The decision for style, link and html elements.
[[nodiscard]] bool filtered_element_kept(const Document& document, const ElementData& element,
                                         const SerializeOptions& options);

// True: the element is written. Inline for the other elements, which are
// always written and are nearly all of them.
[[nodiscard]] inline bool element_filter(const Document& document, const ElementData& element,
                                         const SerializeOptions& options) {
  const Atom local = element.name.local;
  if (local != atoms::style && local != atoms::link && local != atoms::html) return true;
  return filtered_element_kept(document, element, options);
}

}  // namespace morvane::html
