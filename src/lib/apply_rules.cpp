#include "lib/apply_rules.h"

namespace morvane {

StyleMap apply_rules(const html::Document&, const css::ParsedStylesheet&) { return StyleMap(); }

}  // namespace morvane
