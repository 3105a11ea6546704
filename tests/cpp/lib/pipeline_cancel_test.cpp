// A cancelled call stops between pipeline stages with InlineError::Cancelled,
// whichever stage it was in when the flag was set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "lib/cancel_flag.h"
#include "lib/inliner.h"
#include "lib/pipeline.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

// Serves every location with a fixed text, running `on_fetch` first: the
// stand-in for an abort that arrives while a stylesheet loads.
class ScriptedFetcher final : public StylesheetFetcher {
 public:
  explicit ScriptedFetcher(std::function<void()> on_fetch) : on_fetch_(std::move(on_fetch)) {}
  std::expected<std::string, InlineError> fetch(std::string_view, const FetchContext&) const override {
    // Runs before the text is returned, so whatever the callback changes is already visible when
    // the caller gets its stylesheet.
    on_fetch_();
    return std::string("p { color: red }");
  }

 private:
  // Callable from the const fetch because std::function has a const call operator.
  std::function<void()> on_fetch_;
};

// One link, so that a document call has something to fetch, and one paragraph for the fetched rule
// to style.
constexpr std::string_view kLinked = "<link rel=stylesheet href=a.css><p>x</p>";

// Tests for a value first, since error() may only be read when the result holds an error.
bool is_cancelled(const std::expected<std::string, InlineError>& result) {
  return !result && std::holds_alternative<InlineError::Cancelled>(result.error().kind);
}

TEST(PipelineCancel, AFlagSetBeforeTheCallStopsItBeforeParsing) {
  auto flag = std::make_shared<CancelFlag>();
  flag->cancel();
  InlineOptions options;
  options.cancel = flag;
  // Set only by the fetcher's callback, so it still being false after the call shows that no
  // stylesheet was asked for.
  bool fetched = false;
  options.fetcher = std::make_shared<ScriptedFetcher>([&] { fetched = true; });
  std::string sink;
  auto done = run_pipeline(options, kLinked, std::nullopt, sink, InputKind::Document);
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<InlineError::Cancelled>(done.error().kind));
  EXPECT_EQ(message(done.error()), "The operation was aborted");
  EXPECT_FALSE(fetched);
  EXPECT_EQ(sink, "");
}

TEST(PipelineCancel, AFlagSetWhileStylesheetsLoadStopsTheCallAfterGathering) {
  auto flag = std::make_shared<CancelFlag>();
  InlineOptions options;
  options.cancel = flag;
  // The fetch still succeeds after setting the flag, so a Cancelled result comes from a check of
  // the flag and not from a failed load.
  options.fetcher = std::make_shared<ScriptedFetcher>([&] { flag->cancel(); });
  for (const bool fragment : {false, true}) {
    const Inliner inliner{options};
    auto result = fragment ? inliner.inline_fragment(kLinked, "b { x: y }") : inliner.inline_document(kLinked);
    EXPECT_TRUE(is_cancelled(result)) << (fragment ? "fragment" : "document");
  }
}

TEST(PipelineCancel, AFlagThatStaysClearChangesNothing) {
  InlineOptions plain;
  plain.fetcher = std::make_shared<ScriptedFetcher>([] {});
  // The copy shares the fetcher, leaving the clear flag as the one difference between the two
  // calls.
  InlineOptions cancellable = plain;
  cancellable.cancel = std::make_shared<CancelFlag>();
  auto expected = Inliner{plain}.inline_document(kLinked);
  auto actual = Inliner{cancellable}.inline_document(kLinked);
  ASSERT_TRUE(expected && actual);
  EXPECT_EQ(*actual, *expected);
  // Pins the text itself, as two equally wrong outputs would pass the comparison above. The link
  // is gone and its rule has become a style attribute.
  EXPECT_EQ(*actual, "<html><head></head><body><p style=\"color: red;\">x</p></body></html>");
}

}  // namespace
}  // namespace morvane
