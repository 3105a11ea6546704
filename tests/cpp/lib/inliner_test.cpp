/*
 * Exercises the inliner from the outside: the size estimate for its output buffer, document and
 * fragment calls through Inliner, and run_pipeline writing into a string the caller owns. Document
 * results gain the html, head and body elements, while fragment results hold just the markup
 * given. No input here carries any CSS, so the expected text is what parsing and writing out alone
 * produce.
 */
#include "lib/inliner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/pipeline.h"

namespace morvane {
namespace {

TEST(Inliner, OutputCapacityRoundsAndSaturates) {
  // The estimate is one and a half times the input, rounded up: 3 gives 4.5, so 5. The largest
  // size_t is divisible by 3, so max / 3 * 2 lands exactly on max, and larger inputs must stay at
  // max instead of wrapping round.
  const std::size_t max = static_cast<std::size_t>(-1);
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 0}, {1, 2}, {2, 3}, {3, 5}, {10, 15}, {max / 3 * 2, max / 3 * 3}, {max - 1, max}, {max, max}};
  for (auto [input, expected] : cases) EXPECT_EQ(output_capacity(input), expected) << "input " << input;
}

TEST(Inliner, EntryPointsRoundTripAndRepairUtf8) {
  const Inliner inliner{InlineOptions{}};
  struct Case {
    bool fragment;
    std::string html;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, "<p>x</p>", "<html><head></head><body><p>x</p></body></html>"},
      {false, "", "<html><head></head><body></body></html>"},
      {true, "<p>x</p>", "<p>x</p>"},
      {true, "", ""},
      // Bytes that are not UTF-8 never reach the caller as such.
      {true, "<p title=\"\xC3\">\xFF\xE2\x82</p>", "<p title=\"\xEF\xBF\xBD\">\xEF\xBF\xBD\xEF\xBF\xBD</p>"},
  };
  for (const Case& c : cases) {
    auto out = c.fragment ? inliner.inline_fragment(c.html, "") : inliner.inline_document(c.html);
    // Stops the test on an error, because the next line dereferences the result.
    ASSERT_TRUE(out.has_value()) << c.html;
    EXPECT_EQ(*out, c.expected) << "input: " << c.html;
  }
}

TEST(Pipeline, AppendsToTheSinkAndHonoursTinyCapacities) {
  InlineOptions options;
  options.preallocate_node_capacity = 0;
  std::string sink = "before|";
  ASSERT_TRUE(run_pipeline(options, "<b>x</b>", "", sink, InputKind::Fragment).has_value());
  EXPECT_EQ(sink, "before|<b>x</b>");
  options.preallocate_node_capacity = 4294967295u;
  // The pipeline appends, so the first result has to go before the sink is compared again.
  sink.clear();
  ASSERT_TRUE(run_pipeline(options, "<b>x</b>", std::nullopt, sink, InputKind::Document).has_value());
  EXPECT_EQ(sink, "<html><head></head><body><b>x</b></body></html>");
}

}  // namespace
}  // namespace morvane
