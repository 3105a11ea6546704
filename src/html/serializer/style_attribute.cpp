#include "html/serializer/style_attribute.h"

namespace morvane::html {

std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                          ElementStyleMap&, bool, DeclarationPool&) {
  out.append(existing);
  return {};
}

void write_new_style_attribute(std::string&, ElementStyleMap&, bool) {}

}  // namespace morvane::html
