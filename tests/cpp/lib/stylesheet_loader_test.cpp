#include "lib/stylesheet_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fetch_test_support.h"
#include "http_test_server.h"
#include "lib/stylesheet_cache.h"

namespace morvane {
namespace {

using testing::document_with_links;

url::Url parse_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) throw std::runtime_error("bad test URL: " + std::string(text));
  return *parsed;
}

TEST(ResolveLocation, FirstMatchingRule) {
  struct Case {
    std::string_view href;
    std::optional<std::string_view> base;
    std::string_view location;
  };
  const Case cases[] = {
      // Absolute URLs stay exactly as written, base or not.
      {"https://cdn.example/a.css", "https://site.example/css/", "https://cdn.example/a.css"},
      {"HTTPS://CDN.example/./a.css", "https://site.example/", "HTTPS://CDN.example/./a.css"},
      {"file:///tmp/a.css", "https://site.example/", "file:///tmp/a.css"},
      {"c:/styles/a.css", "https://site.example/", "c:/styles/a.css"},
      // No base: as written.
      {"styles/main.css", std::nullopt, "styles/main.css"},
      {"//cdn.example/a.css", std::nullopt, "//cdn.example/a.css"},
      // Scheme-relative: the base's scheme only, not its host.
      {"//cdn.example/a.css", "https://site.example:8443/css/", "https://cdn.example/a.css"},
      {"//cdn.example/./a b.css", "http://site.example/", "http://cdn.example/./a b.css"},
      // Resolved against the base.
      {"main.css", "https://site.example:8443/css/", "https://site.example:8443/css/main.css"},
      {"/main.css", "https://site.example:8443/css/", "https://site.example:8443/main.css"},
      {"./a.css", "http://site.example/css/", "http://site.example/css/a.css"},
      {"../a b.css?x#y", "http://site.example/css/deep/", "http://site.example/css/a%20b.css?x#y"},
      {"a.css", "file:///srv/site/", "file:///srv/site/a.css"},
      // Resolution fails: as written.
      {"a.css", "mailto:someone@example.com", "a.css"},
  };
  for (const auto& c : cases) {
    std::optional<url::Url> base;
    if (c.base) base = parse_url(*c.base);
    EXPECT_EQ(resolve_location(c.href, base ? &*base : nullptr), c.location)
        << "href " << c.href << " base " << c.base.value_or("(none)");
  }
}

// Records every location it is asked for; "fail:..." locations fail.
class RecordingFetcher final : public StylesheetFetcher {
 public:
  std::expected<std::string, InlineError> fetch(std::string_view location) const override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(location);
    if (location.starts_with("fail:"))
      return std::unexpected(InlineError{InlineError::MissingFile{std::string(location)}});
    return "/*" + std::string(location) + "*/";
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
};

struct Loaded {
  std::string css;
  std::string error;  // empty on success
  std::vector<std::string> calls;
};

Loaded load(const html::Document& document, InlineOptions options) {
  auto fetcher = std::make_shared<RecordingFetcher>();
  options.fetcher = fetcher;
  Loaded out;
  out.css = "<before>";
  if (auto result = load_linked_stylesheets(document, options, out.css); !result) out.error = message(result.error());
  out.calls = fetcher->calls();
  return out;
}

TEST(LoadLinkedStylesheets, SortedDistinctHrefsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string_view>> hrefs;
    std::vector<std::string> calls;
    std::string css;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, "<before>", ""},
      {"link without href", {std::nullopt}, {}, "<before>", ""},
      {"sorted and de-duplicated", {"b.css", "a.css", "b.css"}, {"a.css", "b.css"},
       "<before>/*a.css*/\n/*b.css*/\n", ""},
      {"byte order: prefix first, capitals before lower case, UTF-8 last",
       {"\xC3\xA9.css", "a.css", "a", "B.css"}, {"B.css", "a", "a.css", "\xC3\xA9.css"},
       "<before>/*B.css*/\n/*a*/\n/*a.css*/\n/*\xC3\xA9.css*/\n", ""},
      {"empty href is loaded like any other", {"", "x"}, {"", "x"}, "<before>/**/\n/*x*/\n", ""},
      {"first failure stops", {"z.css", "fail:b", "a.css", "fail:c"}, {"a.css", "fail:b"},
       "<before>/*a.css*/\n", "Missing stylesheet file: fail:b"},
  };
  for (const auto& c : cases) {
    Loaded loaded = load(document_with_links(c.hrefs), InlineOptions{});
    EXPECT_EQ(loaded.calls, c.calls) << c.name;
    EXPECT_EQ(loaded.css, c.css) << c.name;
    EXPECT_EQ(loaded.error, c.error) << c.name;
  }
}

TEST(LoadLinkedStylesheets, CacheIsConsultedAndFilled) {
  InlineOptions options;
  options.base_url = parse_url("http://site.example/css/");

  // Two hrefs, one location: fetched once, appended twice.
  options.cache = std::make_shared<StylesheetCache>(8);
  Loaded same = load(document_with_links({"./a.css", "a.css"}), options);
  EXPECT_EQ(same.calls, std::vector<std::string>{"http://site.example/css/a.css"});
  EXPECT_EQ(same.css, "<before>/*http://site.example/css/a.css*/\n/*http://site.example/css/a.css*/\n");
  EXPECT_TRUE(options.cache->contains("http://site.example/css/a.css"));

  // A hit needs no fetch at all.
  Loaded again = load(document_with_links({"a.css"}), options);
  EXPECT_TRUE(again.calls.empty());
  EXPECT_EQ(again.css, "<before>/*http://site.example/css/a.css*/\n");

  // Size one: after loading two locations only the second remains.
  options.cache = std::make_shared<StylesheetCache>(1);
  Loaded two = load(document_with_links({"y.css", "x.css"}), options);
  EXPECT_EQ(two.calls.size(), 2u);
  EXPECT_FALSE(options.cache->contains("http://site.example/css/x.css"));
  EXPECT_TRUE(options.cache->contains("http://site.example/css/y.css"));

  // Failures are never stored.
  options.base_url.reset();
  options.cache = std::make_shared<StylesheetCache>(8);
  Loaded failed = load(document_with_links({"fail:a"}), options);
  EXPECT_EQ(failed.error, "Missing stylesheet file: fail:a");
  EXPECT_TRUE(options.cache->is_empty());
}

TEST(LoadLinkedStylesheets, LocalFilesThroughAFileBaseUrl) {
  testing::TempDir dir;
  dir.write("a.css", "a{}");
  dir.write("sub/b.css", "b{}");
  InlineOptions options;
  options.base_url = parse_url("file://" + dir.path().string() + "/");
  std::string css;
  ASSERT_TRUE(load_linked_stylesheets(document_with_links({"sub/b.css", "a.css", "./a.css"}), options, css));
  EXPECT_EQ(css, "a{}\na{}\nb{}\n");

  css.clear();
  auto missing = load_linked_stylesheets(document_with_links({"a.css", "nope.css"}), options, css);
  ASSERT_FALSE(missing);
  EXPECT_EQ(message(missing.error()), "Missing stylesheet file: " + dir.at("nope.css"));
  EXPECT_EQ(css, "a{}\n");
}

TEST(LoadLinkedStylesheets, RemoteThroughAnHttpBaseUrl) {
  testing::HttpTestServer server(
      [](std::string_view path) { return testing::respond(200, "/*" + std::string(path) + "*/"); });
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  InlineOptions options;
  options.base_url = parse_url(server.url("/css/"));
  options.cache = std::make_shared<StylesheetCache>(8);
  std::string css;
  auto result = load_linked_stylesheets(
      document_with_links({"main.css", "/main.css", "//" + host + "/x.css", "./main.css"}), options, css);
  ASSERT_TRUE(result) << message(result.error());
  // Sorted: "./main.css" < "//host/x.css" < "/main.css" < "main.css"; the
  // last resolves like the first and is served from the cache.
  EXPECT_EQ(css, "/*/css/main.css*/\n/*/x.css*/\n/*/main.css*/\n/*/css/main.css*/\n");
  EXPECT_EQ(server.hits("/css/main.css"), 1u);
  EXPECT_EQ(server.hits("/x.css"), 1u);
  EXPECT_EQ(server.hits("/main.css"), 1u);

  // Size one, two locations: both fetched, only the second kept.
  options.cache = std::make_shared<StylesheetCache>(1);
  css.clear();
  ASSERT_TRUE(load_linked_stylesheets(document_with_links({"q.css", "p.css"}), options, css));
  EXPECT_EQ(css, "/*/css/p.css*/\n/*/css/q.css*/\n");
  EXPECT_FALSE(options.cache->contains(server.url("/css/p.css")));
  EXPECT_TRUE(options.cache->contains(server.url("/css/q.css")));
}

}  // namespace
}  // namespace morvane
