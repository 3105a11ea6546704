#include "html/serializer/at_rules.h"

namespace morvane::html {

void after_start_tag(std::string&, const ElementData&, const SerializeOptions&) {}

}  // namespace morvane::html
