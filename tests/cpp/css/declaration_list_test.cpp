/*
 * Checks how a CSS declaration list is split into declarations and errors, where reading resumes
 * after an error, and how errors are worded and located. The two tables of input text go through
 * items_of, which drains a parser into printable lines, with join laying those lines out for
 * failure output. The location and deep nesting tests call next() themselves, because they need
 * the error object or only a count. The message test fills in errors by hand and needs no parser.
 */
#include "css/declaration_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::css {
namespace {

// Every item as one line: "name=<value>" or "error: <message>".
std::vector<std::string> items_of(std::string_view text) {
  std::vector<std::string> out;
  DeclarationListParser parser = parse_declaration_list(text);
  // next() returns an empty optional at the end of the list, so an error is an ordinary item and
  // does not stop the loop.
  while (auto item = parser.next()) {
    if (auto* d = std::get_if<Declaration>(&*item)) {
      // The angle brackets make whitespace at either end of a value visible: "color: red" gives
      // "color=< red>", with the space after the colon kept.
      out.push_back(std::string(d->name) + "=<" + std::string(d->value) + ">");
    } else {
      out.push_back("error: " + message(std::get<CssSyntaxError>(*item)));
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

TEST(DeclarationList, Items) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // The rows pin where an error ends. In "color red; margin: 0" the semicolon ends it, while in
  // "color red { x: y } margin: 0" the block does, so margin is read without a semicolon. A stray
  // "}" after the colon stays in the value, but one before a name is skipped. In "\63 olor" the
  // escape stands for "c" and its space belongs to the escape.
  const std::vector<Case> cases = {
      {"color: red; ; background: blue", {"color=< red>", "background=< blue>"}},
      {"color red", {"error: Unexpected token: Ident(\"red\")"}},
      {"color", {"error: End of input"}},
      {"@x; color: red", {"error: Invalid @ rule: x", "color=< red>"}},
      {"@media x {} color: red", {"error: Invalid @ rule: media", "color=< red>"}},
      {"5px; color: red", {"error: Unexpected token: Semicolon", "color=< red>"}},
      {"5px", {"error: End of input"}},
      {".a{b:c} color: red", {"error: Invalid qualified rule", "color=< red>"}},
      {"a{b:c} color: red", {"error: Unexpected token: CurlyBracketBlock", "color=< red>"}},
      {"color red; margin: 0", {"error: Unexpected token: Ident(\"red\")", "margin=< 0>"}},
      {"color red { x: y } margin: 0", {"error: Unexpected token: Ident(\"red\")", "margin=< 0>"}},
      {"color: red !important", {"color=< red !important>"}},
      {"color: red ! important ;", {"color=< red ! important >"}},
      {"color:;d:", {"color=<>", "d=<>"}},
      {"color: red } x: y", {"color=< red } x: y>"}},
      {"} x: y", {"x=< y>"}},
      {"\\63 olor: red", {"color=< red>"}},
      {"COLOR: Red", {"COLOR=< Red>"}},
      {"--x: {a;b}; y: (;)", {"--x=< {a;b}>", "y=< (;)>"}},
      {"", {}},
      {" /* only */ ", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = items_of(c.text);
    EXPECT_EQ(got, c.items) << "input: " << c.text << "\nexpected:\n" << join(c.items) << "got:\n" << join(got);
  }
}

TEST(DeclarationList, UnexpectedTokenRendering) {
  // "x <token>": the declaration's missing colon reports the token found.
  struct Case {
    const char* token;
    const char* rendering;
  };
  // A whole number too large for int_value is clamped to 2147483647 while value keeps its size,
  // and an exponent gives None even when the result is whole, as with 1e3. Percentages store the
  // fraction in unit_value but the written number in int_value: 50% gives 0.5 and Some(50). In
  // "-2E\4d" no digit follows the E, so it starts the unit, and the escape adds "M".
  const std::vector<Case> cases = {
      {"red", "Ident(\"red\")"},
      {"5", "Number { has_sign: false, value: 5.0, int_value: Some(5) }"},
      {"-1.5", "Number { has_sign: true, value: -1.5, int_value: None }"},
      {"+0.1", "Number { has_sign: true, value: 0.1, int_value: None }"},
      {"1e3", "Number { has_sign: false, value: 1000.0, int_value: None }"},
      {"99999999999", "Number { has_sign: false, value: 99999999999.0, int_value: Some(2147483647) }"},
      // Plain decimals only, however large or small.
      {"100000", "Number { has_sign: false, value: 100000.0, int_value: Some(100000) }"},
      {"0.0001", "Number { has_sign: false, value: 0.0001, int_value: None }"},
      {"1e21", "Number { has_sign: false, value: 1000000000000000000000.0, int_value: None }"},
      {"0.001%", "Percentage { has_sign: false, unit_value: 0.00001, int_value: None }"},
      {"1e5px", "Dimension { has_sign: false, value: 100000.0, int_value: None, unit: \"px\" }"},
      {"50%", "Percentage { has_sign: false, unit_value: 0.5, int_value: Some(50) }"},
      {"12.5%", "Percentage { has_sign: false, unit_value: 0.125, int_value: None }"},
      {"5px", "Dimension { has_sign: false, value: 5.0, int_value: Some(5), unit: \"px\" }"},
      {"-2E\\4d", "Dimension { has_sign: true, value: -2.0, int_value: Some(-2), unit: \"EM\" }"},
      {"!", "Delim('!')"},
      {"\\\n", "Delim('\\\\')"},
      {"\\", "Ident(\"\uFFFD\")"},
      {"#x", "IDHash(\"x\")"},
      {"#1", "Hash(\"1\")"},
      {"@b", "AtKeyword(\"b\")"},
      {"'q\"\\\\'", "QuotedString(\"q\\\"\\\\\")"},
      {"'\x01\t'", "QuotedString(\"\\u{1}\\t\")"},
      {"'x\n", "BadString(\"x\")"},
      {"url( x )", "UnquotedUrl(\"x\")"},
      {"url(a b)", "BadUrl(\"a b)\")"},
      {"f(", "Function(\"f\")"},
      {",", "Comma"},
      {"~=", "IncludeMatch"},
      {"|=", "DashMatch"},
      {"^=", "PrefixMatch"},
      {"$=", "SuffixMatch"},
      {"*=", "SubstringMatch"},
      {"<!--", "CDO"},
      {"-->", "CDC"},
      {"(", "ParenthesisBlock"},
      {"[", "SquareBracketBlock"},
      {"{", "CurlyBracketBlock"},
      {")", "CloseParenthesis"},
      {"]", "CloseSquareBracket"},
      {"}", "CloseCurlyBracket"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("x ") + c.token;
    std::vector<std::string> got = items_of(text);
    std::string expected = std::string("error: Unexpected token: ") + c.rendering;
    // The emptiness check must come first, since got[0] on an empty vector is undefined. Only the
    // first item is compared, so whatever follows the error does not matter here.
    EXPECT_TRUE(!got.empty() && got[0] == expected)
        << "input: " << text << "\nexpected: " << expected << "\ngot:\n" << join(got);
  }
}

TEST(DeclarationList, ErrorLocations) {
  DeclarationListParser parser = parse_declaration_list("a: b;\r\n  c d;\fe");
  auto first = parser.next();
  ASSERT_TRUE(first && std::holds_alternative<Declaration>(*first));
  auto second = parser.next();
  ASSERT_TRUE(second && std::holds_alternative<CssSyntaxError>(*second));
  EXPECT_EQ(std::get<CssSyntaxError>(*second).location.line, 1u);
  // Column 3 is where "c" starts, after two spaces. The error points at the start of the bad item,
  // not at the unexpected "d" in column 5.
  EXPECT_EQ(std::get<CssSyntaxError>(*second).location.column, 3u);
  auto third = parser.next();
  ASSERT_TRUE(third && std::holds_alternative<CssSyntaxError>(*third));
  EXPECT_EQ(std::get<CssSyntaxError>(*third).location.line, 2u);
  EXPECT_EQ(std::get<CssSyntaxError>(*third).location.column, 1u);
  EXPECT_FALSE(parser.next());
  // A second call after the end must still return nothing.
  EXPECT_FALSE(parser.next());
}

TEST(DeclarationList, Messages) {
  struct Case {
    CssSyntaxError::Kind kind;
    const char* detail;
    const char* message;
  };
  using K = CssSyntaxError::Kind;
  // Custom has no wording of its own and falls back to "Unknown error".
  for (const Case& c : {Case{K::UnexpectedToken, "Semicolon", "Unexpected token: Semicolon"},
                        Case{K::EndOfInput, "", "End of input"},
                        Case{K::InvalidAtRule, "media", "Invalid @ rule: media"},
                        Case{K::InvalidAtRuleBody, "", "Invalid @ rule body"},
                        Case{K::InvalidQualifiedRule, "", "Invalid qualified rule"},
                        Case{K::Custom, "", "Unknown error"}}) {
    CssSyntaxError e;
    e.kind = c.kind;
    e.detail = c.detail;
    EXPECT_EQ(message(e), c.message);
  }
}

TEST(DeclarationList, DeepNestingDoesNotOverflow) {
  for (char open : {'(', '[', '{'}) {
    // With 100000 unclosed blocks, a parser that recursed once per level could exhaust the stack.
    std::string deep(100000, open);
    for (const std::string& text : {"color: " + deep, deep + "; color: red", "x " + deep}) {
      std::size_t count = 0;
      DeclarationListParser parser = parse_declaration_list(text);
      while (parser.next()) ++count;
      // The count is only an upper bound, as the point is that parsing returns. In the second text
      // the blocks never close, so "; color: red" lies inside them.
      EXPECT_LE(count, 2u);
    }
  }
}

}  // namespace
}  // namespace morvane::css
