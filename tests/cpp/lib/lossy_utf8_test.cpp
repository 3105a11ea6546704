/*
 * Checks the repair of ill-formed UTF-8 against a table of byte strings, and the length of the
 * valid prefix on its own. Both sides of each table comparison pass through a hex dump, so a
 * failure prints readable bytes instead of broken text.
 */
#include "lib/lossy_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Two digits and a space per byte, so C3 A9 becomes "C3 A9 ". The loop variable is unsigned
// because a negative char would shift to a negative index into digits.
std::string hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpart) {
  // U+FFFD, the replacement character, encoded as UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii text, longer than sixteen bytes", "plain ascii text, longer than sixteen bytes"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"a\x80z", "a" + r + "z"},                            // stray continuation
      {"\xC0\xAF", r + r},                                  // overlong lead
      {"\xE0\x80\x80", r + r + r},                          // E0 needs A0..BF
      {"\xED\xA0\x80", r + r + r},                          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                  // above U+10FFFF
      {"\xE2\x82", r},                                      // truncated at the end
      {"\xE2\x82z\xF0\x9F\x98", r + "z" + r},               // truncated in the middle and at the end
      {"\xF5\xFF", r + r},
      {std::string(20, 'x') + "\xFE" + std::string(20, 'y'), std::string(20, 'x') + r + std::string(20, 'y')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(into_valid_utf8(c.input)), hex(c.expected)) << "input: " << hex(c.input);
  }
  // Counts bytes, not characters: a, b and the two bytes of C3 A9 make 4, and FF ends the prefix.
  EXPECT_EQ(valid_utf8_prefix("ab\xC3\xA9\xFF"), 4u);
}

}  // namespace
}  // namespace morvane
