#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::base {
namespace {

std::string hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

const std::string r(kReplacementCharacterUtf8);

TEST(Utf8, DecodesTheWellFormedSequencesAndNothingElse) {
  struct Case {
    std::string bytes;
    char32_t code_point;  // meaningful when length > 0
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},                  // the first two-byte value
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},             // the first three-byte value
      {"\xED\x9F\xBF", 0xD7FF, 3},            // just below the surrogates
      {"\xEE\x80\x80", 0xE000, 3},            // just above them
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},       // the first four-byte value
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},      // the last code point
      {"\xC3\xA9tail", 0xE9, 2},              // only the first sequence counts
      {"", 0, 0},
      {"\x80", 0, 0},                         // a continuation byte alone
      {"\xC0\x80", 0, 0},                     // overlong U+0000
      {"\xC1\xBF", 0, 0},                     // overlong U+007F
      {"\xE0\x9F\xBF", 0, 0},                 // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", 0, 0},             // overlong U+FFFF
      {"\xED\xA0\x80", 0, 0},                 // U+D800, a surrogate
      {"\xED\xBF\xBF", 0, 0},                 // U+DFFF
      {"\xF4\x90\x80\x80", 0, 0},             // U+110000
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},                     // cut off by the end
      {"\xE2\x82z", 0, 0},                    // cut off by an ASCII byte
      {"\xF0\x9F\x98\xC3", 0, 0},             // cut off by a lead byte
  };
  for (const Case& c : cases) {
    const Utf8Sequence s = decode_utf8(c.bytes);
    EXPECT_EQ(s.length, c.length) << "input: " << hex(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(s.code_point, c.code_point) << "input: " << hex(c.bytes);
    }
  }
}

TEST(Utf8, EncodesEveryScalarValueAsItDecodes) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    char bytes[4];
    const std::size_t n = encode_utf8(cp, bytes);
    const Utf8Sequence s = decode_utf8({bytes, n});
    ASSERT_EQ(s.length, n) << "U+" << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(s.code_point, cp);
  }
  std::string out = "x";
  append_utf8(out, 0x20AC);
  EXPECT_EQ(out, "x\xE2\x82\xAC");
}

TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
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
      // The Unicode standard's own example of the practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(into_valid_utf8(c.input)), hex(c.expected)) << "input: " << hex(c.input);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << "input: " << hex(c.input);
  }
}

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedSequence) {
  struct Case {
    std::string input;
    std::size_t prefix;
  };
  const std::string ascii(37, 'a');  // past the 16-byte steps, and not a multiple of them
  const std::vector<Case> cases = {
      {"ab\xC3\xA9\xFF", 4},
      {ascii, ascii.size()},
      {ascii + "\xE2\x82\xAC" + ascii, 2 * ascii.size() + 3},
      {ascii + "\xE2\x82", ascii.size()},  // cut off at the very end
      {ascii + "\xC3" + ascii, ascii.size()},
      {"\x80" + ascii, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8_prefix(c.input), c.prefix) << "input: " << hex(c.input);
}

}  // namespace
}  // namespace morvane::base
