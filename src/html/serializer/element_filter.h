#pragma once
// Decides whether the serializer writes an element at all: style elements,
// stylesheet links and (for fragments) the html wrapper are dropped, each
// with everything inside it, unless an option or a marker keeps them.

#include "html/document/document.h"
#include "html/node/node.h"
#include "html/serializer/serialize_options.h"

namespace morvane::html {

// True: the element is written.
[[nodiscard]] bool element_filter(const Document& document, const ElementData& element,
                                  const SerializeOptions& options);

}  // namespace morvane::html
