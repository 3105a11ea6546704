#pragma once
// Turns the hrefs of a document's stylesheet links into locations and appends
// the stylesheets' texts to the call's combined CSS.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "html/document/document.h"
#include "inliner/inline_error.h"
#include "lib/inline_options.h"
#include "url/url.h"

namespace morvane {

// The location an href names: an absolute URL as written; with a base URL,
// "//..." takes the base's scheme and anything else is resolved against the
// base. Without a base, or when resolution fails, the href as written.
[[nodiscard]] std::string resolve_location(std::string_view href, const url::Url* base_url);

// Appends each distinct linked href's stylesheet (ASCII whitespace trimmed
// from both ends of each href), in byte-wise sorted order and each followed
// by a line feed, to `css`. Consults and fills `options.cache`; the first
// fetch failure is returned and ends the loading. With an http or https base
// URL the fetcher is told not to read local files. A set `options.cancel`
// ends the loading with Cancelled before the next stylesheet. With
// `source_ends`, the offset in `css` just past each appended stylesheet's
// line feed is pushed onto it.
[[nodiscard]] std::expected<void, InlineError> load_linked_stylesheets(
    const html::Document& document, const InlineOptions& options, std::string& css,
    std::vector<std::size_t>* source_ends = nullptr);

}  // namespace morvane
