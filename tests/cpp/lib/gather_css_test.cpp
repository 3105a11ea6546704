/*
 * Checks which CSS sources gather_css takes from a parsed document, in what order, and which
 * locations it loads on the way. A fetcher backed by a table replaces real loading and logs the
 * locations asked for, so a test can compare two things: the combined text cut at its source ends,
 * and that log. The first test runs a table of option combinations, while the other two cover a
 * cache hit within one call and a load that fails.
 */
#include "lib/gather_css.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/parser/parse.h"
#include "lib/stylesheet_cache.h"
#include "url/url.h"

namespace morvane {
namespace {

// Serves stylesheets from a table and remembers what it was asked for.
class TableFetcher : public StylesheetFetcher {
 public:
  explicit TableFetcher(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  // Logs the location before the lookup, so a location that turns out to be missing is in the log
  // too; the failure test relies on that.
  std::expected<std::string, InlineError> fetch(std::string_view location, const FetchContext&) const override {
    requested.emplace_back(location);
    auto it = files_.find(location);
    if (it == files_.end()) return std::unexpected(InlineError{InlineError::MissingFile{std::string(location)}});
    return it->second;
  }
  // Mutable because fetch() is const and still has to log.
  mutable std::vector<std::string> requested;

 private:
  // The transparent std::less<> lets find() take the string_view without building a std::string
  // first.
  std::map<std::string, std::string, std::less<>> files_;
};

// For extra_css and css, nullopt means not given and "" means given but empty; the table has rows
// for both, and neither may yield a source.
struct Case {
  std::string_view name;
  std::string_view html;
  bool inline_style_tags = true;
  bool keep_at_rules = false;
  bool load_remote = true;
  std::optional<std::string> extra_css;
  std::optional<std::string_view> css;
  std::string_view expected;   // the sources, joined by "|"
  std::string_view requested;  // locations fetched, joined by " "
};

// The combined text cut at its source ends, joined by "|"; checks that the
// ends ascend and that the last one closes the text.
std::string sources_of(const GatheredCss& gathered) {
  std::string out;
  std::size_t start = 0;
  // With the text "a{}\nb{}\n" and the ends 4 and 8, the cuts are [0, 4) and [4, 8), giving
  // "a{}\n|b{}\n". The test for a non-zero start can stand for "not the first source" because each
  // source must be non-empty.
  for (std::size_t end : gathered.source_ends) {
    EXPECT_LT(start, end) << "empty or descending source";
    if (start != 0) out += '|';
    out += gathered.text.substr(start, end - start);
    start = end;
  }
  EXPECT_EQ(start, gathered.text.size()) << "text after the last source";
  return out;
}

// Puts b.css before a.css, names a.css twice and adds an icon link, so sorting, deduplication and
// the rel check each change the outcome.
constexpr std::string_view kLinks =
    "<link rel=stylesheet href=b.css><style>s{}</style><link rel=stylesheet href=a.css>"
    "<link rel=stylesheet href=a.css><link rel=icon href=i.css>";

TEST(GatherCss, SourcesInOrder) {
  // A served "A" is expected back as "A\n": linked sheets get a closing line feed just as style
  // texts do, while the extra and fragment CSS come out unchanged.
  const Case cases[] = {
      {"style texts each end with a line feed; empty ones add nothing",
       "<style>a{}</style><style></style><style>b{}</style>", true, false, true, "x{}", "y{}",
       "a{}\n|b{}\n|x{}|y{}", ""},
      {"no style texts when neither inlining nor keeping at-rules", "<style>a{}</style>", false, false, true, "x{}",
       "y{}", "x{}|y{}", ""},
      {"keeping at-rules gathers style texts alone", "<style>a{}</style>", false, true, true, std::nullopt,
       std::nullopt, "a{}\n", ""},
      {"ignored style elements are no source", "<style data-morvane=ignore>a{}</style><style>b{}</style>", true, false,
       true, std::nullopt, std::nullopt, "b{}\n", ""},
      {"linked sheets sorted, deduplicated, after all style texts", kLinks, true, false, true, "x{}", std::nullopt,
       "s{}\n|A\n|B\n|x{}", "a.css b.css"},
      {"no loading at all when remote loading is off", kLinks, true, false, false, std::nullopt, std::nullopt,
       "s{}\n", ""},
      {"nothing at all", "<p>", true, false, true, std::nullopt, std::nullopt, "", ""},
      {"empty extra and fragment CSS are no sources", "<style>a{}</style>", true, false, true, "", "", "a{}\n", ""},
  };
  for (const auto& c : cases) {
    // A new fetcher for each case, so its log holds the requests of that case alone.
    auto fetcher = std::make_shared<TableFetcher>(std::map<std::string, std::string, std::less<>>{
        {"a.css", "A"}, {"b.css", "B"}});
    InlineOptions options;
    options.inline_style_tags = c.inline_style_tags;
    options.keep_at_rules = c.keep_at_rules;
    options.load_remote_stylesheets = c.load_remote;
    options.extra_css = c.extra_css;
    options.fetcher = fetcher;
    const html::Document doc = html::parse_document(c.html, 32);
    auto combined = gather_css(doc, options, c.css);
    ASSERT_TRUE(combined.has_value()) << c.name << ": " << message(combined.error());
    EXPECT_EQ(sources_of(*combined), c.expected) << c.name;
    std::string requested;
    for (const auto& r : fetcher->requested) requested += (requested.empty() ? "" : " ") + r;
    EXPECT_EQ(requested, c.requested) << c.name;
  }
}

TEST(GatherCss, StylesheetFromTheCacheIsASourceOfItsOwn) {
  // Two hrefs naming one location: the second comes from the call's cache.
  auto fetcher = std::make_shared<TableFetcher>(
      std::map<std::string, std::string, std::less<>>{{"file:///x/a.css", "a{"}});
  InlineOptions options;
  options.fetcher = fetcher;
  options.cache = std::make_shared<StylesheetCache>(4);
  options.base_url = *url::parse("file:///x/");
  const html::Document doc =
      html::parse_document("<link rel=stylesheet href=a.css><link rel=stylesheet href=./a.css>", 32);
  auto gathered = gather_css(doc, options, std::nullopt);
  ASSERT_TRUE(gathered.has_value()) << message(gathered.error());
  EXPECT_EQ(sources_of(*gathered), "a{\n|a{\n");
  EXPECT_EQ(fetcher->requested, std::vector<std::string>{"file:///x/a.css"});
}

TEST(GatherCss, FirstLoadingFailureEndsGathering) {
  auto fetcher = std::make_shared<TableFetcher>(std::map<std::string, std::string, std::less<>>{{"b.css", "B"}});
  InlineOptions options;
  options.fetcher = fetcher;
  const html::Document doc = html::parse_document(kLinks, 32);
  // Sorted order tries a.css first, which the table lacks. The error has to replace the whole
  // result, the fragment "y{}" included, and b.css must not be requested although it could be
  // served.
  auto combined = gather_css(doc, options, "y{}");
  ASSERT_FALSE(combined.has_value());
  EXPECT_EQ(message(combined.error()), "Missing stylesheet file: a.css");
  EXPECT_EQ(fetcher->requested, std::vector<std::string>{"a.css"});
}

}  // namespace
}  // namespace morvane
