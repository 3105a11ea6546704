#include "lib/stylesheet_loader.h"

#include <algorithm>
#include <vector>

#include "lib/stylesheet_cache.h"

namespace morvane {
namespace {

// The HTML standard's ASCII whitespace, which an href may carry around the
// URL it names.
constexpr bool is_ascii_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  while (!text.empty() && is_ascii_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

bool is_web_url(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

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
  // Trimmed first, so that " a.css" and "a.css" are one href.
  for (std::string_view href : document.linked_stylesheet_hrefs()) hrefs.push_back(trim_ascii_whitespace(href));
  // string_view compares byte-wise (char_traits<char> compares as unsigned
  // char), so a prefix sorts first and UTF-8 sorts by code point.
  std::sort(hrefs.begin(), hrefs.end());
  hrefs.erase(std::unique(hrefs.begin(), hrefs.end()), hrefs.end());

  const url::Url* base = options.base_url ? &*options.base_url : nullptr;
  StylesheetCache* cache = options.cache.get();
  const StylesheetFetcher& fetcher = options.fetcher ? *options.fetcher : *builtin_fetcher();
  const FetchContext context{options.cancel.get(), !(base && is_web_url(*base))};
  for (std::string_view href : hrefs) {
    if (context.cancel && context.cancel->cancelled()) return std::unexpected(InlineError{InlineError::Cancelled{}});
    std::string location = resolve_location(href, base);
    // A cache shared with a call that may read local files must not hand
    // such a file to one that may not; the fetcher refuses it instead.
    const bool may_serve_from_cache = context.read_local_files || is_remote_location(location);
    // The cache takes its lock per call; it is never held across the fetch.
    if (may_serve_from_cache && cache && !cache->is_empty() && cache->append_if_cached(location, css)) {
      css.push_back('\n');
      if (source_ends) source_ends->push_back(css.size());
      continue;
    }
    auto text = fetcher.fetch(location, context);
    if (!text) return std::unexpected(std::move(text.error()));
    css.append(*text);
    css.push_back('\n');
    if (source_ends) source_ends->push_back(css.size());
    if (cache) cache->put(std::move(location), std::move(*text));
  }
  return {};
}

}  // namespace morvane
