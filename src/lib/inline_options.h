#pragma once
// The inliner's configuration: one record per configured inliner, immutable
// while a call runs.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "lib/cancel_flag.h"
#include "lib/stylesheet_fetcher.h"
#include "url/url.h"

namespace morvane {

class StylesheetCache;  // lib/stylesheet_cache.h; guarded by its own lock

struct InlineOptions {
  bool inline_style_tags = true;
  bool keep_style_tags = false;
  bool keep_link_tags = false;
  bool keep_at_rules = false;
  bool minify_css = false;
  std::optional<url::Url> base_url;
  bool load_remote_stylesheets = true;
  std::shared_ptr<StylesheetCache> cache;  // null: no cache
  std::optional<std::string> extra_css;
  // The node arena's initial room; none: estimated from the input's length.
  std::optional<std::size_t> preallocate_node_capacity;
  // Copies of the options share one fetcher.
  std::shared_ptr<const StylesheetFetcher> fetcher = builtin_fetcher();
  // Set by the caller's thread to stop the call early; null: not cancellable.
  std::shared_ptr<const CancelFlag> cancel;
};

}  // namespace morvane
