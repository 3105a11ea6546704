// Fuzz target: the whole inlining pipeline. The first byte picks the options
// and the input kind; the rest is split at the first NUL byte into the HTML
// and, for fragments, the CSS. Linked stylesheets are never loaded (no file
// or network access while fuzzing); every other stage runs: parsing, CSS
// gathering and parsing, rule application, style merging and serializing.
// The only acceptable failure is an unparsable existing style attribute, and
// a successful output must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>

#include "lib/inliner.h"
#include "lib/lossy_utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  morvane::InlineOptions options;
  options.load_remote_stylesheets = false;
  options.inline_style_tags = (flags & 1) == 0;
  options.keep_style_tags = (flags & 2) != 0;
  options.keep_link_tags = (flags & 4) != 0;
  options.keep_at_rules = (flags & 8) != 0;
  options.minify_css = (flags & 16) != 0;
  options.preallocate_node_capacity = (flags & 32) ? 0 : 32;
  const bool fragment = (flags & 64) != 0;
  if (flags & 128) options.extra_css = "p, .a, #b, [c] { color: red !important; margin: 0 } td td { x: y }";

  std::string_view html = rest;
  std::string_view css;
  if (const auto nul = rest.find('\0'); nul != std::string_view::npos) {
    html = rest.substr(0, nul);
    css = rest.substr(nul + 1);
  }

  const morvane::Inliner inliner(std::move(options));
  const auto result = fragment ? inliner.inline_fragment(html, css) : inliner.inline_document(html);
  if (result) {
    check(morvane::valid_utf8_prefix(*result) == result->size());
  } else {
    check(std::holds_alternative<morvane::InlineError::CssParse>(result.error().kind));
  }
  return 0;
}
