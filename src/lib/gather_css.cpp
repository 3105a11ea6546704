#include "lib/gather_css.h"

#include <algorithm>
#include <limits>

#include "lib/stylesheet_loader.h"

namespace morvane {

namespace {

[[nodiscard]] std::size_t saturating_add(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

std::expected<std::string, InlineError> gather_css(const html::Document& document, const InlineOptions& options,
                                                   std::optional<std::string_view> css) {
  // Sized for the inline sources only; linked stylesheets are unknown until
  // loaded and grow the buffer. Style texts are counted only when they are
  // inlined, so keepAtRules alone may regrow once.
  std::size_t capacity = 0;
  if (options.inline_style_tags) {
    for (std::string_view text : document.style_texts()) capacity = saturating_add(capacity, saturating_add(text.size(), 1));
  }
  if (options.extra_css) capacity = saturating_add(capacity, options.extra_css->size());
  if (css) capacity = saturating_add(capacity, css->size());

  std::string combined;
  combined.reserve(std::min(capacity, combined.max_size()));
  if (options.inline_style_tags || options.keep_at_rules) {
    for (std::string_view text : document.style_texts()) {
      combined.append(text);
      combined.push_back('\n');
    }
  }
  if (options.load_remote_stylesheets) {
    if (auto loaded = load_linked_stylesheets(document, options, combined); !loaded)
      return std::unexpected(std::move(loaded.error()));
  }
  if (options.extra_css) combined.append(*options.extra_css);
  if (css) combined.append(*css);
  return combined;
}

}  // namespace morvane
