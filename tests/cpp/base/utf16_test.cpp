#include "base/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace morvane::base {
namespace {

std::string units_text(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(u));
    out += buffer;
  }
  return out;
}

// Offsets that put a piece of text at either side of the ends of the 8- and
// 16-wide steps.
constexpr std::size_t kOffsets[] = {0, 1, 7, 8, 9, 15, 16, 17, 31};

TEST(Utf16, FromUtf16) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {u"", ""},
      {u"plain ascii text, longer than one step", "plain ascii text, longer than one step"},
      {u"caf\u00E9 \u00FF", "caf\xC3\xA9 \xC3\xBF"},
      {u"\u2019\uFFFD", "\xE2\x80\x99\xEF\xBF\xBD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair
      // Surrogates outside a pair become U+FFFD, each on its own.
      {std::u16string(1, 0xD800), "\xEF\xBF\xBD"},
      {std::u16string{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{u'x', 0xD83D, u'y'}, "x\xEF\xBF\xBDy"},
      {std::u16string(1, 0) + u"\x7F\x80", std::string(1, '\0') + "\x7F\xC2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16_to_utf8(c.units), c.utf8) << units_text(c.units);
  // Every offset of a non-ASCII unit within the 8-unit steps.
  for (std::size_t before = 0; before < 20; ++before) {
    const std::u16string units = std::u16string(before, u'a') + u"\u00E9" + u"bcdefghijk";
    EXPECT_EQ(utf16_to_utf8(units), std::string(before, 'a') + "\xC3\xA9" + "bcdefghijk") << before;
  }
}

TEST(Utf16, JsTextTakesTheNarrowestForm) {
  struct Case {
    std::string utf8;
    JsText::Form form;
    std::u16string units;  // the characters, whichever the form
  };
  const std::vector<Case> cases = {
      {"", JsText::Form::Latin1, u""},
      {"ascii <p>text</p>", JsText::Form::Latin1, u"ascii <p>text</p>"},
      {"caf\xC3\xA9 \xC2\xA0\xC3\xBF", JsText::Form::Latin1, u"caf\u00E9 \u00A0\u00FF"},
      {"\xC3\xA9 then \xC4\x80", JsText::Form::Utf16, u"\u00E9 then \u0100"},
      {"\xE2\x80\x99 and \xC3\xA9", JsText::Form::Utf16, u"\u2019 and \u00E9"},
      {"\xF0\x9F\x98\x80", JsText::Form::Utf16, u"\U0001F600"},
      // Ill-formed bytes become U+FFFD, which is beyond Latin-1.
      {"a\xC3", JsText::Form::Utf16, u"a\uFFFD"},
      {"\xC2z", JsText::Form::Utf16, u"\uFFFDz"},
      {"\xE2\x82\xC3\xA9", JsText::Form::Utf16, u"\uFFFD\u00E9"},
      {"\xED\xA0\x80", JsText::Form::Utf16, u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    for (const std::size_t before : kOffsets) {
      const std::string text = std::string(before, '-') + c.utf8 + "bcd";
      SCOPED_TRACE(text);
      const std::u16string expected = std::u16string(before, u'-') + c.units + u"bcd";
      const JsText js = utf8_to_js_text(text);
      ASSERT_EQ(js.form, c.form);
      if (c.form == JsText::Form::Latin1) {
        ASSERT_EQ(js.latin1.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
          EXPECT_EQ(static_cast<unsigned char>(js.latin1[i]), expected[i]) << i;
      } else {
        EXPECT_EQ(js.utf16, expected) << units_text(js.utf16);
      }
      std::u16string units(text.size(), u'\0');
      units.resize(utf8_to_utf16(text, units.data()));
      EXPECT_EQ(units, expected) << units_text(units);
    }
  }
}

// A text of several MiB is converted a chunk at a time. Made of the cases
// above (sequences of every length, ill-formed subparts) one after another,
// it has each chunk end fall somewhere inside them, and still gives the
// units of the one-pass conversion.
TEST(Utf16, LargeJsTextIsConvertedAsInOnePass) {
  const std::vector<std::string> pieces = {"\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE2\x82\xC3\xA9",
                                           "\xED\xA0\x80", "a\xC3", "\xC2z", "\xE0\x80\x80", "xy"};
  std::string text = "caf\xC3\xA9 ";
  for (std::size_t i = 0; text.size() < (std::size_t{8} << 20); ++i) text += pieces[i % pieces.size()];
  std::u16string expected(text.size(), u'\0');
  expected.resize(utf8_to_utf16(text, expected.data()));
  const JsText js = utf8_to_js_text(text);
  ASSERT_EQ(js.form, JsText::Form::Utf16);
  ASSERT_EQ(js.utf16.size(), expected.size());
  const auto difference = std::mismatch(js.utf16.begin(), js.utf16.end(), expected.begin()).first;
  EXPECT_TRUE(difference == js.utf16.end()) << "first difference at unit " << difference - js.utf16.begin();
}

}  // namespace
}  // namespace morvane::base
