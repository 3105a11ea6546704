#pragma once
// Writes the kept at-rules as a new style element right after a head start tag.

#include <string>

#include "html/node/node.h"
#include "html/serializer/serialize_options.h"

namespace morvane::html {

void after_start_tag(std::string& out, const ElementData& element, const SerializeOptions& options);

}  // namespace morvane::html
