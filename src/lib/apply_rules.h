#pragma once
// Matches every style rule against the document and records, per element,
// the winning declaration of each property.

#include "css/stylesheet.h"
#include "html/document/document.h"
#include "inliner/style_map.h"

namespace morvane {

[[nodiscard]] StyleMap apply_rules(const html::Document& document, const css::ParsedStylesheet& stylesheet);

}  // namespace morvane
