#pragma once
// Builds the call's combined CSS text: style elements, linked stylesheets,
// extra CSS, then the fragment's CSS.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/document/document.h"
#include "inliner/inline_error.h"
#include "lib/inline_options.h"

namespace morvane {

// The combined CSS text and where each of its sources ends. The sources are
// parsed one by one (css::parse_stylesheet with `source_ends`), so a source
// left open cannot run into the next, while every rule and declaration is a
// view into the one text.
struct GatheredCss {
  std::string text;
  // One ascending offset into `text` per non-empty source, just past its
  // last byte (a style text's or linked stylesheet's line feed included);
  // the last one is text.size().
  std::vector<std::size_t> source_ends;
  // Where the linked stylesheets are: [linked_begin, linked_end), whole
  // sources (empty when none was loaded).
  std::size_t linked_begin = 0;
  std::size_t linked_end = 0;
};

[[nodiscard]] std::expected<GatheredCss, InlineError> gather_css(const html::Document& document,
                                                                 const InlineOptions& options,
                                                                 std::optional<std::string_view> css);

}  // namespace morvane
