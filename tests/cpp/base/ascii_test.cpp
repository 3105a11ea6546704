#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::base {
namespace {

TEST(Ascii, OnlyLettersCompareIgnoringCase) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"Script", "sCRIPT", true},
      {"url", "URL", true},
      {"url", "urll", false},
      {"[", "{", false},               // 0x5B and 0x7B differ by the case bit, but are not letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: non-ASCII is compared as it is
      {"K", "\xE2\x84\xAA", false},     // the Kelvin sign is no K
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(starts_with_ignoring_ascii_case("Location: /x", "location:"));
  EXPECT_TRUE(starts_with_ignoring_ascii_case("</STYLE>", "</style"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("</styl", "</style"));
  EXPECT_TRUE(starts_with_ignoring_ascii_case("anything", ""));
  EXPECT_EQ(to_ascii_lower('Q'), 'q');
  EXPECT_EQ(to_ascii_lower('['), '[');
  EXPECT_EQ(to_ascii_lower('\xC3'), '\xC3');
}

TEST(Ascii, PrefixEndsAtTheFirstNonAsciiByte) {
  const std::string long_ascii(40, 'a');
  EXPECT_EQ(ascii_prefix(""), 0u);
  EXPECT_EQ(ascii_prefix(long_ascii), 40u);
  EXPECT_EQ(ascii_prefix(long_ascii + "\xC3\xA9"), 40u);
  EXPECT_EQ(ascii_prefix("\x7F\x80"), 1u);
  EXPECT_TRUE(is_ascii(long_ascii));
  EXPECT_FALSE(is_ascii(long_ascii + "\xFF"));
}

}  // namespace
}  // namespace morvane::base
