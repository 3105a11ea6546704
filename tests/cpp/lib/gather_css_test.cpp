#include "lib/gather_css.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/parser/parse.h"

namespace morvane {
namespace {

// Serves stylesheets from a table and remembers what it was asked for.
class TableFetcher : public StylesheetFetcher {
 public:
  explicit TableFetcher(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  std::expected<std::string, InlineError> fetch(std::string_view location, const FetchContext&) const override {
    requested.emplace_back(location);
    auto it = files_.find(location);
    if (it == files_.end()) return std::unexpected(InlineError{InlineError::MissingFile{std::string(location)}});
    return it->second;
  }
  mutable std::vector<std::string> requested;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

struct Case {
  std::string_view name;
  std::string_view html;
  bool inline_style_tags = true;
  bool keep_at_rules = false;
  bool load_remote = true;
  std::optional<std::string> extra_css;
  std::optional<std::string_view> css;
  std::string_view expected;
  std::string_view requested;  // locations fetched, joined by " "
};

constexpr std::string_view kLinks =
    "<link rel=stylesheet href=b.css><style>s{}</style><link rel=stylesheet href=a.css>"
    "<link rel=stylesheet href=a.css><link rel=icon href=i.css>";

TEST(GatherCss, SourcesInOrder) {
  const Case cases[] = {
      {"style texts each end with a line feed; empty ones add nothing",
       "<style>a{}</style><style></style><style>b{}</style>", true, false, true, "x{}", "y{}", "a{}\nb{}\nx{}y{}", ""},
      {"no style texts when neither inlining nor keeping at-rules", "<style>a{}</style>", false, false, true, "x{}",
       "y{}", "x{}y{}", ""},
      {"keeping at-rules gathers style texts alone", "<style>a{}</style>", false, true, true, std::nullopt,
       std::nullopt, "a{}\n", ""},
      {"ignored style elements are no source", "<style data-morvane=ignore>a{}</style><style>b{}</style>", true, false,
       true, std::nullopt, std::nullopt, "b{}\n", ""},
      {"linked sheets sorted, deduplicated, after all style texts", kLinks, true, false, true, "x{}", std::nullopt,
       "s{}\nA\nB\nx{}", "a.css b.css"},
      {"no loading at all when remote loading is off", kLinks, true, false, false, std::nullopt, std::nullopt,
       "s{}\n", ""},
      {"nothing at all", "<p>", true, false, true, std::nullopt, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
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
    EXPECT_EQ(*combined, c.expected) << c.name;
    std::string requested;
    for (const auto& r : fetcher->requested) requested += (requested.empty() ? "" : " ") + r;
    EXPECT_EQ(requested, c.requested) << c.name;
  }
}

TEST(GatherCss, FirstLoadingFailureEndsGathering) {
  auto fetcher = std::make_shared<TableFetcher>(std::map<std::string, std::string, std::less<>>{{"b.css", "B"}});
  InlineOptions options;
  options.fetcher = fetcher;
  const html::Document doc = html::parse_document(kLinks, 32);
  auto combined = gather_css(doc, options, "y{}");
  ASSERT_FALSE(combined.has_value());
  EXPECT_EQ(message(combined.error()), "Missing stylesheet file: a.css");
  EXPECT_EQ(fetcher->requested, std::vector<std::string>{"a.css"});
}

}  // namespace
}  // namespace morvane
