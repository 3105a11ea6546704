#pragma once
// The inliner's configuration: one record per configured inliner, immutable
// while a call runs.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/cancel_flag.h"
#include "lib/code_blocks.h"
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
  // Style rules that can never be inlined (dynamic pseudo-classes,
  // pseudo-elements) are kept, as written, with the kept at-rules.
  bool keep_pseudo_rules = false;
  // var() references in inlined values are replaced by the custom
  // property's value as it applies to the element.
  bool resolve_css_variables = false;
  // width, height, bgcolor, align and valign attributes derived from the
  // final style of img, table, td, th and body elements.
  bool apply_table_attributes = false;
  // Inlined declarations are written without their !important marker.
  bool strip_important = false;
  // Template code between these markers passes through untouched; empty:
  // none is recognised. At most kMaxCodeBlockMarkers pairs, none empty.
  std::vector<CodeBlockMarkers> code_blocks;
  // Copies of the options share one fetcher.
  std::shared_ptr<const StylesheetFetcher> fetcher = builtin_fetcher();
  // Set by the caller's thread to stop the call early; null: not cancellable.
  std::shared_ptr<const CancelFlag> cancel;
};

}  // namespace morvane
