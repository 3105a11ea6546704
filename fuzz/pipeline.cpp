// Fuzz target: the whole inlining pipeline. The first byte picks the options
// and the input kind, the second how linked stylesheets are handled and the
// email options (pseudo rules, variables, table attributes, stripping
// !important, template code with the default markers); the rest
// is split at NUL bytes into the HTML, for fragments the CSS, and a base URL.
// Nothing is read from files or the network: when loading is on, a test
// fetcher answers every location (failing, or with a small stylesheet), so
// the URL code still resolves every untrusted href against the fuzzed base.
// Acceptable failures are an unparsable existing style attribute and a
// failed fetch; a successful output must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/utf8.h"
#include "lib/inliner.h"
#include "lib/stylesheet_cache.h"
#include "lib/stylesheet_fetcher.h"
#include "url/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Fails every fetch, or serves one small stylesheet for every location.
class FakeFetcher final : public morvane::StylesheetFetcher {
 public:
  explicit FakeFetcher(bool fail) : fail_(fail) {}
  [[nodiscard]] std::expected<std::string, morvane::InlineError> fetch(std::string_view location,
                                                                      const morvane::FetchContext&) const override {
    check(!location.empty());
    if (fail_) return std::unexpected(morvane::InlineError{morvane::InlineError::Fetch{std::string(location), "offline"}});
    return std::string("p { color: red } a { margin: 0 }");
  }

 private:
  bool fail_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t loading = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  morvane::InlineOptions options;
  options.inline_style_tags = (flags & 1) == 0;
  options.keep_style_tags = (flags & 2) != 0;
  options.keep_link_tags = (flags & 4) != 0;
  options.keep_at_rules = (flags & 8) != 0;
  options.minify_css = (flags & 16) != 0;
  options.preallocate_node_capacity = (flags & 32) ? 0 : 32;
  const bool fragment = (flags & 64) != 0;
  if (flags & 128) options.extra_css = "p, .a, #b, [c] { color: red !important; margin: 0 } td td { x: y }";
  options.load_remote_stylesheets = (loading & 1) != 0;
  static const auto failing = std::make_shared<const FakeFetcher>(true);
  static const auto serving = std::make_shared<const FakeFetcher>(false);
  options.fetcher = (loading & 2) ? serving : failing;
  if (loading & 4) options.cache = std::make_shared<morvane::StylesheetCache>(2);
  options.keep_pseudo_rules = (loading & 8) != 0;
  options.resolve_css_variables = (loading & 16) != 0;
  options.apply_table_attributes = (loading & 32) != 0;
  options.strip_important = (loading & 64) != 0;
  if (loading & 128) options.code_blocks = morvane::default_code_block_markers();

  std::string_view html = rest;
  std::string_view css;
  std::string_view base;
  if (const auto nul = rest.find('\0'); nul != std::string_view::npos) {
    html = rest.substr(0, nul);
    css = rest.substr(nul + 1);
    if (const auto nul2 = css.find('\0'); nul2 != std::string_view::npos) {
      base = css.substr(nul2 + 1);
      css = css.substr(0, nul2);
    }
  }
  if (auto parsed = morvane::url::parse(base)) options.base_url = std::move(*parsed);

  const morvane::Inliner inliner(std::move(options));
  const auto result = fragment ? inliner.inline_fragment(html, css) : inliner.inline_document(html);
  if (result) {
    check(morvane::base::is_valid_utf8(*result));
  } else {
    check(std::holds_alternative<morvane::InlineError::CssParse>(result.error().kind) ||
          ((loading & 1) && std::holds_alternative<morvane::InlineError::Fetch>(result.error().kind)));
  }
  return 0;
}
