// An+B against the CSS parsing conformance suite (pairs of input and [A, B]
// or null), checked through the shared conformance harness.

#include "css/an_plus_b.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/conformance.h"

namespace morvane::css {
namespace {

TEST(AnPlusBConformance, MatchesSuite) {
  std::ifstream in(std::string(MORVANE_SHARED_DIR) + "/conformance/css-parsing-tests/An+B.json");
  ASSERT_TRUE(in) << "An+B.json not found";
  const auto cases = nlohmann::json::parse(in);
  test_support::ConformanceRun run("css-an+b");
  for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
    const std::string input = cases[i].get<std::string>();
    const auto& expected = cases[i + 1];
    const auto result = parse_an_plus_b(input);
    const std::string got = result ? nlohmann::json::array({result->a, result->b}).dump() : "null";
    // The id is the input as a JSON string.
    run.check(nlohmann::json(input).dump(), got == expected.dump(),
              [&] { return "  expected " + expected.dump() + ", got " + got; });
  }
  run.finish();
}

}  // namespace
}  // namespace morvane::css
