// An+B against the CSS parsing conformance suite (pairs of input and [A, B]
// or null), with known failures from the shared expectations file.

#include "css/an_plus_b.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace morvane::css {
namespace {

constexpr const char* kSuite = "css-an+b";

std::set<std::string> known_failures() {
  std::set<std::string> ids;
  std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/tests/conformance/known-failures.txt");
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || line.substr(0, tab) != kSuite) continue;
    const auto tab2 = line.find('\t', tab + 1);
    ids.insert(line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1));
  }
  return ids;
}

TEST(AnPlusBConformance, MatchesSuite) {
  std::ifstream in(std::string(MORVANE_SHARED_DIR) + "/conformance/css-parsing-tests/An+B.json");
  ASSERT_TRUE(in) << "An+B.json not found";
  const auto cases = nlohmann::json::parse(in);
  const auto expected_failures = known_failures();
  int passed = 0;
  int failed = 0;
  for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
    const std::string input = cases[i].get<std::string>();
    const auto& expected = cases[i + 1];
    const auto result = parse_an_plus_b(input);
    const std::string got = result ? nlohmann::json::array({result->a, result->b}).dump() : "null";
    const bool ok = got == expected.dump();
    const std::string id = nlohmann::json(input).dump();  // the input as a JSON string
    const bool listed = expected_failures.contains(id);
    if (ok) ++passed; else ++failed;
    if (ok && listed) ADD_FAILURE() << "listed as a known failure but passes: " << id;
    if (!ok && !listed) ADD_FAILURE() << "input " << id << ": expected " << expected.dump() << ", got " << got;
  }
  std::cout << "[ css-an+b ] " << passed << "/" << passed + failed << " passed\n";
}

}  // namespace
}  // namespace morvane::css
