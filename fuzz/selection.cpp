// Fuzz target: selection through the element index and the lean style maps
// against their definition (every element tested by the plain matcher, every
// declaration applied in turn), on fuzzed documents and stylesheets: the
// elements each selector piece selects, each element's winners and the
// output must be the same. The first byte picks a document or a fragment and
// minified output; the rest is the HTML and, after a NUL byte, CSS (a
// document's own style elements come first).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/parser/parse.h"
#include "lib/gather_css.h"
#include "support/plain_inlining.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view html = rest;
  std::string_view css;
  if (const auto nul = rest.find('\0'); nul != std::string_view::npos) {
    html = rest.substr(0, nul);
    css = rest.substr(nul + 1);
  }
  const bool fragment = (flags & 1) != 0;
  morvane::html::SerializeOptions serialize;
  serialize.minify_css = (flags & 2) != 0;
  serialize.mode = fragment ? morvane::InputKind::Fragment : morvane::InputKind::Document;

  const morvane::html::Document document =
      fragment ? morvane::html::parse_fragment(html, 16) : morvane::html::parse_document(html, 16);
  morvane::InlineOptions options;
  options.load_remote_stylesheets = false;
  auto gathered = morvane::gather_css(document, options, css);
  if (!gathered) std::abort();
  const morvane::css::ParsedStylesheet stylesheet =
      morvane::css::parse_stylesheet(gathered->text, gathered->source_ends, false, true);
  const std::string difference = morvane::testing::compare_with_plain_inlining(document, stylesheet, serialize);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
