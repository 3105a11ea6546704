#pragma once
// Writes the kept at-rules as a new style element right after a head start tag.

#include <string>

#include "html/node/node.h"
#include "html/serializer/serialize_options.h"

namespace morvane::html {

// Called right after each start tag is written: after a head start tag, appends
// the kept at-rules (when there are any) as a new style element.
void write_kept_at_rules(std::string& out, const ElementData& element, const SerializeOptions& options);

}  // namespace morvane::html
