#pragma once
// Builds the call's combined CSS text: style elements, linked stylesheets,
// extra CSS, then the fragment's CSS.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "html/document/document.h"
#include "lib/inline_error.h"
#include "lib/inline_options.h"

namespace morvane {

[[nodiscard]] std::expected<std::string, InlineError> gather_css(const html::Document& document,
                                                                 const InlineOptions& options,
                                                                 std::optional<std::string_view> css);

}  // namespace morvane
