/*
 * Pins down how parse_stylesheet splits CSS text into rules, declarations and kept at-rule text.
 * The table tests turn a parsed sheet into owned Rule values through rules_of, which also checks
 * the declaration ranges, and print both sides through show when they differ. Other tests cover
 * what equal text can't prove: where views point, how much room is reserved, and that deep nesting
 * is survived. The last test demands the same result from the default reading and the token
 * reading. Sheets hold views, so the text given to the parser has to outlive them.
 */
#include "css/stylesheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace morvane::css {
namespace {

// An owned copy of one parsed rule with its declarations nested inside, so that a table can spell
// out the expected value and the defaulted comparison checks names, values and their order in one
// step.
struct Rule {
  std::string selector;
  std::vector<std::pair<std::string, std::string>> declarations;
  bool operator==(const Rule&) const = default;
};

// Angle brackets mark where a name or value starts and ends, so a difference in spaces alone is
// visible. Kept text that is empty prints as "kept <>", which differs from the wording for no kept
// text at all.
std::string show(const std::vector<Rule>& rules, const std::optional<std::string>& kept) {
  std::string out;
  for (const Rule& r : rules) {
    out += "[" + r.selector + "] {";
    for (auto& [n, v] : r.declarations) out += " <" + n + "> = <" + v + ">;";
    out += " }\n";
  }
  out += kept ? "kept <" + *kept + ">" : "no kept text";
  return out;
}

// The parser stores all declarations in one flat list and gives each rule a start and an end index
// into it. This rebuilds the nested form and checks on the way that the ranges leave no gap and
// don't overlap.
std::vector<Rule> rules_of(const ParsedStylesheet& sheet) {
  std::vector<Rule> out;
  std::size_t expected_start = 0;
  for (const StyleRule& r : sheet.rules) {
    // Ranges are adjacent, in order, and cover the whole declaration list.
    EXPECT_EQ(r.declarations_start, expected_start);
    EXPECT_LE(r.declarations_start, r.declarations_end);
    EXPECT_LE(r.declarations_end, sheet.declarations.size());
    expected_start = r.declarations_end;
    Rule rule{std::string(r.selector_text), {}};
    // The second bound matters once an expectation above has failed: EXPECT lets the function go
    // on, and a wrong end index would otherwise read past the list.
    for (std::size_t i = r.declarations_start; i < r.declarations_end && i < sheet.declarations.size(); ++i)
      rule.declarations.emplace_back(sheet.declarations[i].name, sheet.declarations[i].value);
    out.push_back(std::move(rule));
  }
  // The last range has to end where the list ends, so no declaration is left outside a rule. With
  // no rules the start is still 0, which demands an empty list.
  EXPECT_EQ(expected_start, sheet.declarations.size());
  return out;
}

// Names the flag pairs used by the tables: Inline collects rules without keeping at-rules,
// KeepAndCollect does both, and KeepOnly keeps at-rules without collecting rules.
enum Mode { Inline, KeepAndCollect, KeepOnly };

// In kept, an empty optional stands for a run that doesn't keep at-rules, while an empty string
// stands for one that does but found nothing to keep.
struct Case {
  const char* css;
  Mode mode;
  std::vector<Rule> rules;
  std::optional<std::string> kept;
};

TEST(ParseStylesheet, Cases) {
  // Values are the raw text after the colon up to the semicolon or the block's end, so "a { COLOR:
  // Red }" gives the name "COLOR" and the value " Red ". Selectors lose leading blanks and
  // comments but keep trailing ones. Kept at-rules are followed by one space, and a block left
  // open at the end gets its closing brace: "@media x { a { b: c }" becomes "@media x { a { b: c
  // }} ".
  const std::vector<Case> cases = {
      {"h1, h2 { color: red; }", Inline, {{"h1, h2 ", {{"color", " red"}}}}, {}},
      {"p{margin:0;margin:1px}", Inline, {{"p", {{"margin", "0"}, {"margin", "1px"}}}}, {}},
      {"a { color: red !important }", Inline, {{"a ", {{"color", " red !important "}}}}, {}},
      {"a { color: red!important; b: c ! important}", Inline,
       {{"a ", {{"color", " red!important"}, {"b", " c ! important"}}}}, {}},
      {"a { COLOR: Red }", Inline, {{"a ", {{"COLOR", " Red "}}}}, {}},
      {"a { color: /* x */ red; }", Inline, {{"a ", {{"color", " /* x */ red"}}}}, {}},
      {"a { color red; margin: 0 }", Inline, {{"a ", {{"margin", " 0 "}}}}, {}},
      {"a { p:hover { color: red } }", Inline, {{"a ", {{"p", "hover { color: red } "}}}}, {}},
      {"a { .b { color: red } color: blue }", Inline, {{"a ", {{"color", " blue "}}}}, {}},
      {"a { @media x { b: c } d: e; @x; f: g }", Inline, {{"a ", {{"d", " e"}, {"f", " g "}}}}, {}},
      {"@media print { a { color: red } } b { color: blue }", Inline, {{"b ", {{"color", " blue "}}}}, {}},
      {"@media print { a { color: red } } b { color: blue }", KeepAndCollect, {{"b ", {{"color", " blue "}}}},
       "@media print { a { color: red } } "},
      {"@media print { a { color: red } } b { color: blue }", KeepOnly, {}, "@media print { a { color: red } } "},
      {"@import url(x.css); @font-face{font-family:F}", KeepAndCollect, {}, "@font-face{font-family:F} "},
      {"@\\6d edia/**/ x{y} @a;@b", KeepAndCollect, {}, "@media/**/ x{y} "},
      {"@charset \"utf-8\"; a{}", Inline, {{"a", {}}}, {}},
      {"@charset \"utf-8\"; a{}", KeepAndCollect, {{"a", {}}}, ""},
      {"@CHARSET {x} a{}", Inline, {{"a", {}}}, {}},
      {"a{} @charset \"x\"; b{}", Inline, {{"a", {}}, {"b", {}}}, {}},
      {"a{} @charset \"x\" {y} b{}", KeepAndCollect, {{"a", {}}, {"b", {}}}, "@charset \"x\" {y} "},
      {"<!-- a { color: red } -->", Inline, {{"a ", {{"color", " red "}}}}, {}},
      {"--x: 1 { color: red } a { color: blue }", Inline, {{"a ", {{"color", " blue "}}}}, {}},
      {"--x { color: red }", Inline, {{"--x ", {{"color", " red "}}}}, {}},
      {"a { color: red", Inline, {{"a ", {{"color", " red"}}}}, {}},
      {"a", Inline, {}, {}},
      {"", Inline, {}, {}},
      {"", KeepAndCollect, {}, ""},
      {"  /* c */ a /* d */ {x:y}", Inline, {{"a /* d */ ", {{"x", "y"}}}}, {}},
      {"a; b {x:y}", Inline, {{"a; b ", {{"x", "y"}}}}, {}},
      {"a { x: [;] (;) {;}; y: z }", Inline, {{"a ", {{"x", " [;] (;) {;}"}, {"y", " z "}}}}, {}},
      {"a { --v: {a;b}; c:; d: }", Inline, {{"a ", {{"--v", " {a;b}"}, {"c", ""}, {"d", " "}}}}, {}},
      {"a { \\63 olor: red; col\\6fr: blue }", Inline, {{"a ", {{"color", " red"}, {"color", " blue "}}}}, {}},
      {"a { b: c } } d { e: f }", Inline, {{"a ", {{"b", " c "}}}, {"} d ", {{"e", " f "}}}}, {}},
      {"a { b: (c } d { e: f }", Inline, {{"a ", {{"b", " (c } d { e: f }"}}}}, {}},
      {"@media x { a { b: c }", KeepAndCollect, {}, "@media x { a { b: c }} "},
  };
  for (const Case& c : cases) {
    bool keep = c.mode != Inline;
    ParsedStylesheet sheet = parse_stylesheet(c.css, keep, c.mode != KeepOnly);
    std::vector<Rule> got = rules_of(sheet);
    // Rules and kept text are judged together so that one failure prints the whole expected and
    // parsed state, not just the half that differs.
    EXPECT_TRUE(got == c.rules && sheet.at_rules_text == c.kept)
        << "input: " << c.css << " (mode " << c.mode << ")\nexpected:\n"
        << show(c.rules, c.kept) << "\ngot:\n"
        << show(got, sheet.at_rules_text);
  }
}

// Like Case, but with the text given in pieces, so that a row can place a source boundary inside a
// string, a comment, a bracket or a block.
struct SourcesCase {
  std::vector<std::string> sources;
  Mode mode;
  std::vector<Rule> rules;
  std::optional<std::string> kept;
};

// Sources laid end to end are parsed each on its own: what one leaves open
// ends with it.
TEST(ParseStylesheet, EachSourceOnItsOwn) {
  const std::vector<SourcesCase> cases = {
      {{"p { color: red", ".a { margin: 0 }"}, Inline, {{"p ", {{"color", " red"}}}, {".a ", {{"margin", " 0 "}}}}, {}},
      {{"/* x", ".a { margin: 0 }"}, Inline, {{".a ", {{"margin", " 0 "}}}}, {}},
      {{".a { margin: 0 }", "/*"}, Inline, {{".a ", {{"margin", " 0 "}}}}, {}},
      {{"p { content: \"x", "a { b: c }"}, Inline, {{"p ", {{"content", " \"x"}}}, {"a ", {{"b", " c "}}}}, {}},
      {{"p { b: (c", "a { b: c }"}, Inline, {{"p ", {{"b", " (c"}}}, {"a ", {{"b", " c "}}}}, {}},
      {{"p ", "{ b: c }"}, Inline, {{"", {{"b", " c "}}}}, {}},
      {{"a{}", "", "b{}", ""}, Inline, {{"a", {}}, {"b", {}}}, {}},
      {{"@media x { a {", "b { c: d }"}, KeepAndCollect, {{"b ", {{"c", " d "}}}}, "@media x { a {} "},
      {{"@media x { a {", "@media y {}"}, KeepOnly, {}, "@media x { a {} @media y {} "},
      // Each source may open with its own @charset rule.
      {{"a{}", "@charset {x} b{}"}, KeepAndCollect, {{"a", {}}, {"b", {}}}, ""},
  };
  for (const SourcesCase& c : cases) {
    std::string text;
    std::vector<std::size_t> ends;
    std::string shown;
    for (const std::string& source : c.sources) {
      text += source;
      // The parser gets the joined text plus the running end offset of each source. For "a{}", "",
      // "b{}", "" the offsets are 3, 3, 6, 6: an empty source repeats the offset before it.
      ends.push_back(text.size());
      shown += "<" + source + ">";
    }
    ParsedStylesheet sheet = parse_stylesheet(text, ends, c.mode != Inline, c.mode != KeepOnly);
    std::vector<Rule> got = rules_of(sheet);
    EXPECT_TRUE(got == c.rules && sheet.at_rules_text == c.kept)
        << "sources: " << shown << " (mode " << c.mode << ")\nexpected:\n"
        << show(c.rules, c.kept) << "\ngot:\n"
        << show(got, sheet.at_rules_text);
    // Values must stay views of the joined text even where a source boundary cuts them short.
    // Comparing the end with <= admits an empty value at the very end of the text.
    for (const Declaration& d : sheet.declarations) {
      EXPECT_TRUE(d.value.data() >= text.data() && d.value.data() + d.value.size() <= text.data() + text.size())
          << "sources: " << shown;
    }
  }
}

TEST(ParseStylesheet, KeptTextReadsNulAsReplacementCharacter) {
  using namespace std::string_view_literals;
  // The sv suffix takes the length from the literal, so the NUL bytes stay part of the text. Three
  // of them lie in the at-rule and are replaced in the kept text; the fourth belongs to the
  // ordinary rule, which isn't copied there.
  const std::string_view css = "@me\0dia x\0y { a { b: '\0' } } c { d: \0 }"sv;
  ParsedStylesheet sheet = parse_stylesheet(css, true, true);
  EXPECT_EQ(sheet.at_rules_text, "@me\uFFFDdia x\uFFFDy { a { b: '\uFFFD' } } ");
}

TEST(ParseStylesheet, ViewsPointIntoTheText) {
  // The escape \63 is the letter c in hexadecimal and the space after it ends the escape, so the
  // second name reads "color" although those letters don't stand together in the text.
  std::string css = "a { color: red } b { \\63 olor: blue }";
  ParsedStylesheet sheet = parse_stylesheet(css, false, true);
  // Fatal on a mismatch, because the lines below index into the lists.
  ASSERT_EQ(sheet.declarations.size(), 2u);
  const char* begin = css.data();
  const char* end = css.data() + css.size();
  auto inside = [&](std::string_view v) { return v.data() >= begin && v.data() + v.size() <= end; };
  EXPECT_TRUE(inside(sheet.rules[0].selector_text));
  EXPECT_TRUE(inside(sheet.declarations[0].name));
  EXPECT_TRUE(inside(sheet.declarations[0].value));
  EXPECT_TRUE(inside(sheet.declarations[1].value));
  // An escaped name is decoded into storage owned by the stylesheet.
  EXPECT_FALSE(inside(sheet.declarations[1].name));
  EXPECT_EQ(sheet.declarations[1].name, "color");
  // Just the escaped name needed storage; the plain "color" of the first rule adds no entry.
  ASSERT_EQ(sheet.decoded_names.size(), 1u);
}

TEST(ParseStylesheet, Capacities) {
  struct Size {
    std::size_t length;
    std::size_t declarations;
  };
  // round(len / 30), halves away from zero, at least 16; rules a third.
  for (Size s : {Size{0, 16}, Size{480, 16}, Size{495, 17}, Size{525, 18}, Size{524, 17}, Size{3015, 101}, Size{3000, 100}}) {
    // Blanks yield no rules or declarations, so the capacity measured comes from what is reserved
    // up front and not from growth.
    std::string css(s.length, ' ');
    ParsedStylesheet sheet = parse_stylesheet(css, false, true);
    EXPECT_GE(sheet.declarations.capacity(), s.declarations) << "length " << s.length;
    // The third is an integer division: 16 gives 5 and 101 gives 33. Both checks are lower bounds,
    // since reserving may provide more than was asked for.
    EXPECT_GE(sheet.rules.capacity(), s.declarations / 3) << "length " << s.length;
  }
}

TEST(ParseStylesheet, DeepNestingDoesNotOverflow) {
  for (char open : {'(', '[', '{'}) {
    // A parser that used a stack frame per level would need 100000 of them here. The four texts
    // put the brackets in a value, at the start, in an at-rule and in a selector.
    std::string deep(100000, open);
    for (const std::string& css : {"a { b: " + deep + " } c { d: e }", deep, "@media " + deep, "a " + deep}) {
      ParsedStylesheet inline_sheet = parse_stylesheet(css, false, true);
      ParsedStylesheet kept_sheet = parse_stylesheet(css, true, true);
      EXPECT_LE(inline_sheet.rules.size(), 1u);
      EXPECT_TRUE(kept_sheet.at_rules_text.has_value());
    }
  }
}

// Plain rule lists and blocks are read straight from the text; the
// tokenizer's reading of every item is the definition. Cases at the edges of
// "plain", then generated stylesheets over the pieces that decide the
// structure.
TEST(ParseStylesheet, PlainBlocksReadAsTheTokenizerReadsThem) {
  // Hides the enum of the same name, because this test also varies how pseudo rules are treated
  // and passes the flags as they are.
  struct Mode {
    bool keep_at_rules;
    bool collect_rules;
    PseudoRules pseudo;
  };
  constexpr Mode kModes[] = {{false, true, PseudoRules::Drop},
                             {true, true, PseudoRules::Drop},
                             {false, true, PseudoRules::Keep},
                             {true, false, PseudoRules::Keep},
                             {true, false, PseudoRules::Drop}};
  // Returns an empty string when both readings agree in each mode, otherwise a description holding
  // the input. Going through rules_of also checks the declaration ranges of both sheets.
  auto compare = [&](const std::string& css) {
    for (const Mode& mode : kModes) {
      const ParsedStylesheet fast = parse_stylesheet(css, mode.keep_at_rules, mode.collect_rules, mode.pseudo);
      const ParsedStylesheet plain = parse_stylesheet(css, mode.keep_at_rules, mode.collect_rules, mode.pseudo,
                                                      BlockReading::TokensOnly);
      const std::string want = show(rules_of(plain), plain.at_rules_text);
      if (show(rules_of(fast), fast.at_rules_text) != want) return "css «" + css + "»\n want " + want;
      for (std::size_t i = 0; i < fast.declarations.size(); ++i) {
        // The same bytes of the text, not only equal ones.
        if (fast.declarations[i].value.data() != plain.declarations[i].value.data())
          return "css «" + css + "»: declaration " + std::to_string(i) + " points elsewhere";
      }
    }
    return std::string();
  };
  for (const char* css :
       {"a{color:red}", "a { color : red ; margin:0 }", "a{x:1;}b{y:2", "a{x:}", "a{x:1", "a{;;x:1;;}",
        "a{x: url(a.png) f(1)}", "a{x: 'a}b' \"c;d\"}", "a{x: f(})}", "a{x: f(;)}", "a{x:1}}b{y:2}",
        "a{--v: 1}", "a{x: /* c */ 1}", "a{x: [}]}", "a{x: {}}", "a{x:1 !important}", "a{x:1\r\n}",
        "a{x:u\\rl(a)}", "a{x: url(a}b)}", "@media x{a{b:c}}d{e:f}", "a{x:1}\n@x;b{y:2}", "a{x:'a\nb'}", "a:hover{x:1 }b{y:2}"}) {
    EXPECT_EQ(compare(css), "");
  }
  // Top-level items the byte reading hands to the rule-list parser, or reads
  // at its edges.
  using namespace std::string_literals;
  // These are std::string literals because some contain NUL bytes, where a plain C string would
  // end early and drop the part being tested.
  for (const std::string& css : {
       "@charset 'x'; a{b:c}"s, "@CHARSET x{y} a{b:c}"s, "a{} @charset x; b{c:d}"s, "@charset x"s,
       "/* c */@charset x;a{}"s, "<!-- @charset x; a{b:c} -->"s, "@-ms-viewport{width:x}"s, "@--x{a:b}"s,
       "@-1{a:b}"s, "@ x{a:b}"s, "@\\6d edia x{a{b:c}}"s, "@m\\0 x{a:b}"s, "@m\x00x{a:b}"s, "@m\xC3\xA9{a:b}"s,
       "--x: 1 {y:2} a{z:3}"s, "--x {y:2} a{z:3}"s, "\\61{x:1}"s, "a"s, "a{x:1"s, "@media (x{y}"s,
       "@font-face{src:url(a}b)}"s, "@m{u\\rl(})}"s, "@m;x{a:b}"s, "@m x"s, "@m x{"s, "a{} /* x"s, "a[x='{']{y:1}"s,
       "a(x{)}{y:1}"s, "@m{a{b:c}} x{a{b}} y{z:1}"s, "a{b:c}\x00{d:e}"s, "@media\x00{a{b:c}}"s,
       "@page :first{x:\x00}"s}) {
    EXPECT_EQ(compare(css), "");
  }
  // The fixed seed, with raw generator output reduced by a modulo, yields the same inputs on each
  // run, so a failing input can be reproduced.
  std::mt19937 random(11);
  // Fragments of tokens, not whole ones, so that joining them can form or break a comment, an
  // escape, a url or an at-keyword. The NUL piece needs its explicit length, as a view made from
  // the literal alone would be empty.
  const std::vector<std::string_view> pieces = {
      "a", "b", "-", "_", ":", ";", " ", "\n", "!important", "(", ")", "/", "*", "\"", "'", "\\", "{", "}",
      "[", "]", "@m", "#", ",", "5", "\xC3\xA9", "url(", "x:", "a{", "}b{", "<!--", "-->", "\r",
      "@charset ", "@-x", "--", std::string_view("\0", 1)};
  for (int n = 0; n < 20000; ++n) {
    // Half of them open with a rule, the others with whatever comes.
    std::string css = n % 2 == 0 ? "r{" : "";
    const int length = static_cast<int>(random() % 20);
    for (int k = 0; k < length; ++k) css += pieces[random() % pieces.size()];
    const std::string difference = compare(css);
    // Stops at the first difference, which already names its input, instead of reporting up to
    // 20000 of them.
    ASSERT_EQ(difference, "");
  }
}

}  // namespace
}  // namespace morvane::css
