#include "html/serializer/at_rules.h"

namespace morvane::html {

void after_start_tag(std::string& out, const ElementData& element, const SerializeOptions& options) {
  // Only the local name counts: a head in any namespace receives them. The
  // HTML parser always creates a head, so documents never lose their
  // at-rules; fragments have none and get nothing.
  if (element.name.local != atoms::head) return;
  if (!options.at_rules_text || options.at_rules_text->empty()) return;
  out.append("<style>");
  out.append(*options.at_rules_text);
  out.append("</style>");
}

}  // namespace morvane::html
