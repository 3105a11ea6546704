#include "base/white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::base {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceFromBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  red  ", "red"},
      {"a b", "a b"},                                  // inner white space stays
      {"\xC2\xA0red\xC2\x85", "red"},                  // U+00A0, U+0085
      {"\xE1\x9A\x80red\xE3\x80\x80", "red"},          // U+1680, U+3000
      {"\xE2\x80\x80\xE2\x80\x8Ared\xE2\x80\xA8\xE2\x80\xA9", "red"},  // U+2000, U+200A, U+2028, U+2029
      {"\xE2\x80\xAFred\xE2\x81\x9F", "red"},          // U+202F, U+205F
      {"\xE2\x80\x8Bred\xE2\x80\x8B", "\xE2\x80\x8Bred\xE2\x80\x8B"},  // U+200B is not white space
      {"red\xC2\xA1", "red\xC2\xA1"},                  // nor U+00A1
      {"\xA0red", "\xA0red"},                          // a continuation byte alone is not U+00A0
      {"\xC2", "\xC2"},                                // nor a lead byte alone
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << "text: " << c.text;
  // One end at a time, as offsets into the text.
  EXPECT_EQ(trimmed_end("a \xC2\xA0"), 1u);
  EXPECT_EQ(trimmed_end(" \xC2\xA0"), 0u);
  EXPECT_EQ(trimmed_start("\xE3\x80\x80 a "), 4u);
}

}  // namespace
}  // namespace morvane::base
