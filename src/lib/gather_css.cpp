#include "lib/gather_css.h"

namespace morvane {

std::expected<std::string, InlineError> gather_css(const html::Document&, const InlineOptions&,
                                                   std::optional<std::string_view>) {
  return std::string();
}

}  // namespace morvane
