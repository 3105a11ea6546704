#pragma once
// The variables pass: walks the document in tree order with the custom
// properties in scope (lib/css_variables.h) and substitutes the var()
// references of every inlined value. Runs between rule application and
// serialization, only when variables are resolved.
//
// An element's own custom properties are those its style attribute will
// declare once it is written: the inlined ones merged with the attribute's
// own by the merge rules of the attribute writer (an attribute's
// declaration wins unless only the inlined one is important, and then only
// the first of its name is replaced), the last one of a name winning, an
// important one before any other, as the browser reads the attribute. An
// element that takes no inlined declarations (data-morvane="ignore") has
// its attribute's alone.

#include "css/stylesheet.h"
#include "html/document/document.h"
#include "inliner/style_map.h"
#include "inliner/substituted_values.h"
#include "lib/css_variables.h"

namespace morvane {

[[nodiscard]] SubstitutedValues resolve_variables(const html::Document& document, const StyleMap& styles,
                                                  VariableLimits limits = {});

}  // namespace morvane
