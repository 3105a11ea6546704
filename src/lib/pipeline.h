#pragma once
// The one pipeline every inlining call runs: parse the HTML, gather the CSS,
// parse it into rules, apply the rules, serialize.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "html/parser/input_stream.h"
#include "inliner/inline_error.h"
#include "inliner/input_kind.h"
#include "lib/inline_options.h"

namespace morvane {

// Appends the inlined HTML to `sink` (nothing already in it is touched).
// `css` is the fragment's CSS, absent for whole documents; `encoding` says
// whether `html` is known to be valid UTF-8. On error `sink` may hold a
// partial output, which the caller discards.
[[nodiscard]] std::expected<void, InlineError> run_pipeline(
    const InlineOptions& options, std::string_view html, std::optional<std::string_view> css, std::string& sink,
    InputKind mode, html::InputEncoding encoding = html::InputEncoding::Unchecked);

}  // namespace morvane
