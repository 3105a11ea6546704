/*
 * Follows stylesheet links from href to loaded text: how an href and a base URL give a location,
 * in which order locations are fetched, and what the cache, a cancel flag or a failure does to the
 * run. Most cases build a document from a list of hrefs and pass it to load, which swaps in a
 * recording fetcher and returns the text, the error and the calls made. The others use the
 * built-in fetcher on a temporary directory or a local HTTP server. The loader appends to the
 * caller's string, so text from before a failure stays there.
 */
#include "lib/stylesheet_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fetch_test_support.h"
#include "http_test_server.h"
#include "lib/cancel_flag.h"
#include "lib/stylesheet_cache.h"

namespace morvane {
namespace {

using testing::document_with_links;

// Throws on a bad URL, so a typo in a test table fails loudly instead of passing as a case without
// a base.
url::Url parse_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) throw std::runtime_error("bad test URL: " + std::string(text));
  return *parsed;
}

// Only true resolution rewrites the path. For "//cdn.example/./a b.css" the base's scheme is put
// in front and the dot segment and the space survive, while "../a b.css?x#y" drops "deep/" and has
// its space written as %20.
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
    // A null pointer stands for no base. Otherwise the pointer refers into the optional, which
    // lives until the end of this round.
    EXPECT_EQ(resolve_location(c.href, base ? &*base : nullptr), c.location)
        << "href " << c.href << " base " << c.base.value_or("(none)");
  }
}

// Records every location it is asked for, with whether it may read local
// files; "fail:..." locations fail, and "cancel:..." ones set `to_cancel`.
class RecordingFetcher final : public StylesheetFetcher {
 public:
  explicit RecordingFetcher(CancelFlag* to_cancel = nullptr) : to_cancel_(to_cancel) {}
  std::expected<std::string, InlineError> fetch(std::string_view location,
                                                const FetchContext& context) const override {
    // Guards the two lists, which are mutable because fetch is const.
    std::lock_guard lock(mutex_);
    // Recorded before the outcome is decided, so a location that fails still shows up among the
    // calls.
    calls_.emplace_back(location);
    local_files_.push_back(context.read_local_files);
    if (location.starts_with("fail:"))
      return std::unexpected(InlineError{InlineError::MissingFile{std::string(location)}});
    // Sets the flag but still returns the text, as a load that finishes just as the abort arrives
    // would.
    if (location.starts_with("cancel:") && to_cancel_) to_cancel_->cancel();
    return "/*" + std::string(location) + "*/";
  }
  // Returns a copy made under the lock, so the caller can read it without holding the mutex.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<bool> local_files() const {
    std::lock_guard lock(mutex_);
    return local_files_;
  }

 private:
  // Not owned and may be null. The flag has to outlive every fetch made through this object.
  CancelFlag* to_cancel_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
  mutable std::vector<bool> local_files_;
};

// What one run of the loader left behind, copied out of the fetcher so that a test can compare it
// after the fetcher is gone.
struct Loaded {
  std::string css;
  std::string error;  // empty on success
  std::vector<std::string> calls;
  std::vector<bool> local_files;  // per call
};

// Takes the options by value, so replacing the fetcher does not touch the caller's. The cache and
// the cancel flag are held by shared pointers and so carry their state from one load to the next.
Loaded load(const html::Document& document, InlineOptions options, CancelFlag* to_cancel = nullptr) {
  auto fetcher = std::make_shared<RecordingFetcher>(to_cancel);
  options.fetcher = fetcher;
  Loaded out;
  // Text already in the string, which shows that the loader appends instead of overwriting.
  out.css = "<before>";
  if (auto result = load_linked_stylesheets(document, options, out.css); !result) {
    // A cancelled run gets a short fixed label, which keeps it apart from failures reported by
    // their message.
    out.error = std::holds_alternative<InlineError::Cancelled>(result.error().kind) ? "cancelled"
                                                                                    : message(result.error());
  }
  out.calls = fetcher->calls();
  out.local_files = fetcher->local_files();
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
  // Hrefs are sorted by their bytes before loading, so document order has no influence. In the
  // failure case the order is a.css, fail:b, fail:c, z.css: the first is appended, the second
  // stops the run, and the last two are never requested.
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

TEST(LoadLinkedStylesheets, HrefsAreTrimmedOfAsciiWhitespace) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string_view>> hrefs;
    std::optional<std::string_view> base;
    std::vector<std::string> calls;
  };
  // Expected calls are in sorted order too: the vertical tab is byte 0B and the no-break space
  // starts with C2, so "\va.css" comes first.
  const std::vector<Case> cases = {
      {"both ends, every ASCII whitespace", {" \t\n\f\rb.css \t\n\f\r"}, std::nullopt, {"b.css"}},
      {"trimmed before de-duplication", {"  a.css", "a.css", "a.css\n"}, std::nullopt, {"a.css"}},
      {"inner whitespace stays", {" a b.css "}, std::nullopt, {"a b.css"}},
      {"only whitespace is the empty href", {"   "}, std::nullopt, {""}},
      // Not ASCII whitespace: U+00A0 and a vertical tab.
      {"other spaces stay", {"\xC2\xA0" "a.css", "\va.css"}, std::nullopt, {"\va.css", "\xC2\xA0" "a.css"}},
      // An absolute URL behind spaces stays a URL, not a file name.
      {"absolute URL", {"  http://cdn.example/a.css  "}, "https://site.example/", {"http://cdn.example/a.css"}},
      {"relative to the base", {"\n  main.css\n"}, "https://site.example/css/", {"https://site.example/css/main.css"}},
  };
  for (const auto& c : cases) {
    InlineOptions options;
    if (c.base) options.base_url = parse_url(*c.base);
    EXPECT_EQ(load(document_with_links(c.hrefs), options).calls, c.calls) << c.name;
  }
}

TEST(LoadLinkedStylesheets, LocalFilesAreReadOnlyWithoutARemoteBaseUrl) {
  // Only an http or https base turns local files off. The mailto base leaves them on, although
  // nothing can be resolved against it.
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, true},
      {"file:///srv/site/", true},
      {"http://site.example/", false},
      {"https://site.example/", false},
      {"mailto:someone@example.com", true},
  };
  for (const auto& [base, local_files] : cases) {
    InlineOptions options;
    if (base) options.base_url = parse_url(*base);
    Loaded loaded = load(document_with_links({"a.css"}), options);
    // Braces build a list holding this one value, where parentheses would take it as a size. The
    // comparison therefore also checks that exactly one fetch took place.
    EXPECT_EQ(loaded.local_files, std::vector<bool>{local_files}) << base.value_or("(none)");
  }

  // The built-in fetcher refuses, and a cache shared with a call that could
  // read the file does not serve it either.
  InlineOptions options;
  options.base_url = parse_url("https://site.example/");
  options.cache = std::make_shared<StylesheetCache>(4);
  // Stored under exactly the location that the padded href below trims to, so a lookup made before
  // the local file check would find it and succeed.
  options.cache->put("file:///etc/passwd", "root:x:0:0");
  std::string css;
  auto result = load_linked_stylesheets(document_with_links({" file:///etc/passwd "}), options, css);
  ASSERT_FALSE(result);
  EXPECT_EQ(message(result.error()),
            "local files are not read for a document with a remote base URL: file:///etc/passwd");
  EXPECT_EQ(css, "");
}

TEST(LoadLinkedStylesheets, CancellationStopsBeforeTheNextStylesheet) {
  auto flag = std::make_shared<CancelFlag>();
  InlineOptions options;
  options.cancel = flag;
  // "cancel:a" sorts first and sets the flag while it is fetched.
  Loaded loaded = load(document_with_links({"z.css", "cancel:a"}), options, flag.get());
  EXPECT_EQ(loaded.calls, std::vector<std::string>{"cancel:a"});
  EXPECT_EQ(loaded.error, "cancelled");

  // Set before the call: nothing is fetched, not even from the cache.
  options.cache = std::make_shared<StylesheetCache>(4);
  // The flag is still set from the load above, and the cached entry would be a hit if the loader
  // got as far as looking.
  options.cache->put("a.css", "a{}");
  Loaded none = load(document_with_links({"a.css"}), options);
  EXPECT_TRUE(none.calls.empty());
  EXPECT_EQ(none.css, "<before>");
  EXPECT_EQ(none.error, "cancelled");
}

TEST(LoadLinkedStylesheets, CacheIsConsultedAndFilled) {
  InlineOptions options;
  options.base_url = parse_url("http://site.example/css/");

  // Two hrefs, one location: fetched once, appended twice.
  options.cache = std::make_shared<StylesheetCache>(8);
  // De-duplication compares the hrefs as text, so both of these survive it. "./a.css" sorts first,
  // is fetched and fills the cache, and "a.css" then resolves to the same location and is a hit.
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
  // x.css sorts first and is stored first, then storing y.css pushes it out.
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
  // The trailing slash matters: without it, resolution would replace the directory's own name and
  // look beside it.
  options.base_url = parse_url("file://" + dir.path().string() + "/");
  std::string css;
  ASSERT_TRUE(load_linked_stylesheets(document_with_links({"sub/b.css", "a.css", "./a.css"}), options, css));
  // Sorted order is "./a.css", "a.css", "sub/b.css". The first two name the same file, so its text
  // appears twice.
  EXPECT_EQ(css, "a{}\na{}\nb{}\n");

  css.clear();
  auto missing = load_linked_stylesheets(document_with_links({"a.css", "nope.css"}), options, css);
  ASSERT_FALSE(missing);
  EXPECT_EQ(message(missing.error()), "Missing stylesheet file: " + dir.at("nope.css"));
  // a.css sorts before nope.css, so its text was appended before the failure and is kept.
  EXPECT_EQ(css, "a{}\n");
}

TEST(LoadLinkedStylesheets, RemoteThroughAnHttpBaseUrl) {
  // The reply holds the requested path, so the loaded text shows what each href resolved to.
  testing::HttpTestServer server(
      [](std::string_view path) { return testing::respond(200, "/*" + std::string(path) + "*/"); });
  // The port has to be part of the scheme-relative href, because such an href takes only the
  // scheme from the base.
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  InlineOptions options;
  options.base_url = parse_url(server.url("/css/"));
  options.cache = std::make_shared<StylesheetCache>(8);
  std::string css;
  auto result = load_linked_stylesheets(
      document_with_links({"main.css", "/main.css", "//" + host + "/x.css", "./main.css"}), options, css);
  // The message is evaluated only when the assertion fails, which is the only time there is an
  // error to read.
  ASSERT_TRUE(result) << message(result.error());
  // Sorted: "./main.css" < "//host/x.css" < "/main.css" < "main.css"; the
  // last resolves like the first and is served from the cache.
  EXPECT_EQ(css, "/*/css/main.css*/\n/*/x.css*/\n/*/main.css*/\n/*/css/main.css*/\n");
  // Two hrefs lead to this path, yet the server sees one request because the second is answered
  // from the cache.
  EXPECT_EQ(server.hits("/css/main.css"), 1u);
  EXPECT_EQ(server.hits("/x.css"), 1u);
  EXPECT_EQ(server.hits("/main.css"), 1u);

  // Size one, two locations: both fetched, only the second kept.
  options.cache = std::make_shared<StylesheetCache>(1);
  // Emptied because the loader would otherwise append to the text of the first load.
  css.clear();
  ASSERT_TRUE(load_linked_stylesheets(document_with_links({"q.css", "p.css"}), options, css));
  EXPECT_EQ(css, "/*/css/p.css*/\n/*/css/q.css*/\n");
  EXPECT_FALSE(options.cache->contains(server.url("/css/p.css")));
  EXPECT_TRUE(options.cache->contains(server.url("/css/q.css")));
}

}  // namespace
}  // namespace morvane
