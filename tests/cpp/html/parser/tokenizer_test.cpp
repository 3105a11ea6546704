// What the tree builder relies on beyond the html5lib suite: input
// preprocessing of raw bytes, stopping after each tag so the state can be
// switched, the CDATA flag, duplicate attributes, and inputs big enough to
// expose quadratic paths.

#include "html/parser/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "html/parser/input_stream.h"

namespace morvane::html {
namespace {

// Tokens in a compact form: text as is, <tag a="v">, </tag>, <!--c-->,
// <!DOCTYPE n>, \0 for a NullCharacter; one entry per token (no merging).
std::vector<std::string> tokens_of(Tokenizer& t) {
  std::vector<std::string> out;
  for (;;) {
    const Token& tok = t.next_token();
    switch (tok.type) {
      case TokenType::Characters:
        out.emplace_back(tok.text);
        break;
      case TokenType::NullCharacter:
        out.emplace_back("\\0");
        break;
      case TokenType::StartTag:
      case TokenType::EndTag: {
        std::string s = tok.type == TokenType::StartTag ? "<" : "</";
        s += tok.tag_name;
        for (const auto& a : tok.attributes) {
          s += ' ';
          s += a.name;
          s += "=\"";
          s += a.value;
          s += '"';
        }
        out.push_back(s + (tok.self_closing ? "/>" : ">"));
        break;
      }
      case TokenType::Comment:
        out.push_back("<!--" + std::string(tok.text) + "-->");
        break;
      case TokenType::Doctype:
        out.push_back("<!DOCTYPE " + std::string(tok.doctype_name.value_or("")) + ">");
        break;
      case TokenType::EndOfFile:
        return out;
    }
  }
}

std::vector<std::string> tokens_of(std::string_view input) {
  Tokenizer t(input);
  return tokens_of(t);
}

TEST(Tokenizer, PreprocessesRawInput) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\rc\n\rd\r", {"a\nb\nc\n\nd\n"}},
      {"<p title='x\r\ny\r'>\r\n<!--\r\r\n-->", {"<p title=\"x\ny\n\">", "\n", "<!--\n\n-->"}},
      {bom + "a" + bom, {"a" + bom}},  // only the leading BOM goes
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}},
      // Each maximal ill-formed subpart becomes one U+FFFD.
      {"a\x80z", {"a" + fffd + "z"}},
      {"a\xC3", {"a" + fffd}},
      {"\xE2\x82z", {fffd + "z"}},
      {"\xF0\x9F\x98<b>", {fffd, "<b>"}},
      {"\xC0\xAF", {fffd + fffd}},
      {"\xED\xA0\x80", {fffd + fffd + fffd}},             // a surrogate
      {"\xF4\x90\x80\x80", {fffd + fffd + fffd + fffd}},  // beyond U+10FFFF
      {"\xE2\x82\xC3\xA9", {fffd + "\xC3\xA9"}},          // the breaking byte starts the next sequence
      {"<a b='\xFF'>", {"<a b=\"" + fffd + "\">"}},
      {std::string("a\0b", 3), {"a", "\\0", "b"}},
      {"\xC3\xA9<b>\xE2\x82", {"\xC3\xA9", "<b>", fffd}},  // cut off at the end
      {"<a b='x'>\xF0\x9F\x98", {"<a b=\"x\">", fffd}},
      {"plain <i>ascii</i>", {"plain ", "<i>", "ascii", "</i>"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_of(c.input), c.expected) << "input: " << c.input;
    // A tokenizer over input preprocessed outside it reads that input in
    // place; it must deliver the same tokens.
    std::string preprocessed;
    preprocess_input(c.input, preprocessed);
    Tokenizer in_place(preprocessed, Tokenizer::Preprocessed{});
    EXPECT_EQ(tokens_of(in_place), c.expected) << "preprocessed input: " << c.input;
    const std::size_t unchanged = unchanged_prefix(c.input);
    EXPECT_EQ(preprocessed.substr(0, unchanged), c.input.substr(0, unchanged)) << "input: " << c.input;
  }
}

TEST(Tokenizer, UnchangedPrefixEndsAtTheFirstCrOrIllFormedSequence) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"plain", 5},
      {"ab\rc", 2},
      {"a\xC3\xA9\rb", 3},
      {"a\xE2\r\x82\xAC", 1},  // a sequence broken by the CR
      {"a\x80\rb", 1},          // ill-formed before the CR
      {"ab\r\x80", 2},          // ill-formed after it
      {"ab\xE2\x82", 2},        // cut off at the end
      {bom + "a", 0},
      {"a" + bom, 4},
      {"\r", 0},
      {std::string(40, 'x') + "\xF0\x9F\x98\x80" + std::string(40, 'y') + "\r", 84},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(unchanged_prefix(input), expected) << "input: " << input;
    // Input known to be valid skips the UTF-8 check and ends at the same place.
    if (base::is_valid_utf8(input)) {
      EXPECT_EQ(unchanged_prefix(input, InputEncoding::ValidUtf8), expected) << "input: " << input;
    }
  }
}

TEST(Tokenizer, StopsAfterEachTagSoTheStateCanBeSwitched) {
  Tokenizer t("a<title>x</b>&amp;</title>y<script><!--<script></script>--></script>z");
  auto expect = [&](TokenType type, std::string_view text) {
    const Token& tok = t.next_token();
    EXPECT_EQ(tok.type, type);
    EXPECT_EQ(type == TokenType::Characters ? tok.text : tok.tag_name, text);
  };
  expect(TokenType::Characters, "a");
  expect(TokenType::StartTag, "title");
  t.set_state(TokenizerState::RcData);
  expect(TokenType::Characters, "x</b>&");
  expect(TokenType::EndTag, "title");
  expect(TokenType::Characters, "y");
  expect(TokenType::StartTag, "script");
  t.set_state(TokenizerState::ScriptData);
  expect(TokenType::Characters, "<!--<script></script>-->");
  expect(TokenType::EndTag, "script");
  expect(TokenType::Characters, "z");
  expect(TokenType::EndOfFile, "");
  expect(TokenType::EndOfFile, "");
}

TEST(Tokenizer, CdataSectionsOnlyWhereAllowed) {
  EXPECT_EQ(tokens_of("<![CDATA[a]]>"), std::vector<std::string>{"<!--[CDATA[a]]-->"});

  // The flag is read when "<![CDATA[" is reached, after the text before it
  // has been handed out.
  Tokenizer t(std::string_view("<svg>x<![CDATA[<b>]]]>&amp;\0y", 29));
  EXPECT_EQ(t.next_token().type, TokenType::StartTag);
  EXPECT_EQ(t.next_token().text, "x");
  t.set_cdata_allowed(true);
  EXPECT_EQ(tokens_of(t), (std::vector<std::string>{"<b>]&", "\\0", "y"}));
}

// The first of each name stays, in the order written, on both paths (up to
// 16 attributes and more). The names share lengths and end bytes ("ab",
// "bb", "aab") or differ only in case, so that the quick tests collide.
TEST(Tokenizer, DuplicateAttributesKeepTheFirstOfEachName) {
  const std::vector<std::string> pool = {"a", "b", "ab", "bb", "ba", "aab", "abb", "axb", "AB", "Ab", "bB", "ABB",
                                         "x-a", "x_a", "data-x", "data-y", "Data-X"};
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (std::size_t count = 2; count <= 24; ++count) {
    for (int round = 0; round < 40; ++round) {
      std::string input = "<p";
      std::string expected = "<p";
      std::vector<std::string> kept;
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = pool[next() % pool.size()];
        const std::string value = std::to_string(i);
        input += " " + name + "=" + value;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(kept.begin(), kept.end(), lower) != kept.end()) continue;
        kept.push_back(lower);
        expected += " " + lower + "=\"" + value + "\"";
      }
      input += ">";
      expected += ">";
      EXPECT_EQ(tokens_of(input), std::vector<std::string>{expected}) << "input: " << input;
    }
  }
}

TEST(Tokenizer, HugeInputsStayLinear) {
  // 100,000 tags: one token each, no growth of the stack or of the buffers.
  std::string tags;
  for (int i = 0; i < 100000; ++i) tags += "<b>";
  Tokenizer t(tags);
  int count = 0;
  while (t.next_token().type == TokenType::StartTag) ++count;
  EXPECT_EQ(count, 100000);

  // A 1 MB attribute value, with a reference at its end.
  const std::string value(1 << 20, 'v');
  Tokenizer big("<a href=\"" + value + "&lt;\">");
  const Token& a = big.next_token();
  ASSERT_EQ(a.attributes.size(), 1u);
  EXPECT_EQ(a.attributes[0].value, value + "<");

  // 50,000 attributes, every name twice: the first of each name wins, in order.
  std::string many = "<p";
  for (int i = 0; i < 50000; ++i)
    many.append(" a").append(std::to_string(i)).append("=").append(std::to_string(i));
  for (int i = 0; i < 50000; ++i) many.append(" A").append(std::to_string(i)).append("=x");
  Tokenizer m(many + ">");
  const Token& p = m.next_token();
  ASSERT_EQ(p.attributes.size(), 50000u);
  for (int i = 0; i < 50000; i += 4999) {
    std::string name = "a";
    name += std::to_string(i);
    EXPECT_EQ(p.attributes[i].name, name);
    EXPECT_EQ(p.attributes[i].value, std::to_string(i));
  }
}

}  // namespace
}  // namespace morvane::html
