#include "lib/stylesheet_loader.h"

#include <algorithm>
#include <vector>

#include "lib/stylesheet_cache.h"

namespace morvane {

std::string resolve_location(std::string_view href, const url::Url* base_url) {
  if (url::parse(href)) return std::string(href);
  if (!base_url) return std::string(href);
  if (href.starts_with("//")) {
    // Only the scheme is taken: the host comes from the href itself.
    std::string location(base_url->scheme());
    location += ':';
    location += href;
    return location;
  }
  if (auto resolved = url::parse(href, base_url)) return std::string(resolved->href());
  return std::string(href);
}

std::expected<void, InlineError> load_linked_stylesheets(const html::Document& document,
                                                         const InlineOptions& options, std::string& css,
                                                         std::vector<std::size_t>* source_ends) {
  // Views into the document's attribute values, which outlive this call.
  std::vector<std::string_view> hrefs;
  hrefs.reserve(document.linked_stylesheets.size());
  for (std::string_view href : document.linked_stylesheet_hrefs()) hrefs.push_back(href);
  // string_view compares byte-wise (char_traits<char> compares as unsigned
  // char), so a prefix sorts first and UTF-8 sorts by code point.
  std::sort(hrefs.begin(), hrefs.end());
  hrefs.erase(std::unique(hrefs.begin(), hrefs.end()), hrefs.end());

  const url::Url* base = options.base_url ? &*options.base_url : nullptr;
  StylesheetCache* cache = options.cache.get();
  const StylesheetFetcher& fetcher = options.fetcher ? *options.fetcher : *builtin_fetcher();
  for (std::string_view href : hrefs) {
    std::string location = resolve_location(href, base);
    // The cache takes its lock per call; it is never held across the fetch.
    if (cache && !cache->is_empty() && cache->append_if_cached(location, css)) {
      css.push_back('\n');
      if (source_ends) source_ends->push_back(css.size());
      continue;
    }
    auto text = fetcher.fetch(location);
    if (!text) return std::unexpected(std::move(text.error()));
    css.append(*text);
    css.push_back('\n');
    if (source_ends) source_ends->push_back(css.size());
    if (cache) cache->put(std::move(location), std::move(*text));
  }
  return {};
}

}  // namespace morvane
