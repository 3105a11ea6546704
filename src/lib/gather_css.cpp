#include "lib/gather_css.h"

#include <algorithm>

#include "base/saturating.h"
#include "lib/stylesheet_loader.h"

namespace morvane {

namespace {

// Ends the source that runs up to the current end of the text; a source that
// added nothing is not recorded.
void end_source(GatheredCss& gathered) {
  const std::size_t end = gathered.text.size();
  if (gathered.source_ends.empty() ? end > 0 : end > gathered.source_ends.back()) gathered.source_ends.push_back(end);
}

}  // namespace

std::expected<GatheredCss, InlineError> gather_css(const html::Document& document, const InlineOptions& options,
                                                   std::optional<std::string_view> css) {
  // Sized for the inline sources only; linked stylesheets are unknown until
  // loaded and grow the buffer. Style texts are counted only when they are
  // inlined, so keepAtRules alone may regrow once.
  std::size_t capacity = 0;
  std::size_t sources = 2;
  if (options.inline_style_tags) {
    for (std::string_view text : document.style_texts()) {
      capacity = base::saturating_add(capacity, base::saturating_add(text.size(), 1));
      ++sources;
    }
  }
  if (options.extra_css) capacity = base::saturating_add(capacity, options.extra_css->size());
  if (css) capacity = base::saturating_add(capacity, css->size());

  GatheredCss gathered;
  std::string& combined = gathered.text;
  combined.reserve(std::min(capacity, combined.max_size()));
  gathered.source_ends.reserve(sources + document.linked_stylesheets.size());
  if (options.inline_style_tags || options.keep_at_rules) {
    for (std::string_view text : document.style_texts()) {
      combined.append(text);
      combined.push_back('\n');
      end_source(gathered);
    }
  }
  gathered.linked_begin = combined.size();
  if (options.load_remote_stylesheets) {
    if (auto loaded = load_linked_stylesheets(document, options, combined, &gathered.source_ends); !loaded)
      return std::unexpected(std::move(loaded.error()));
  }
  gathered.linked_end = combined.size();
  if (options.extra_css) {
    combined.append(*options.extra_css);
    end_source(gathered);
  }
  if (css) {
    combined.append(*css);
    end_source(gathered);
  }
  return gathered;
}

}  // namespace morvane
