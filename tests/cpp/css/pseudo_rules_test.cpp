#include "css/pseudo_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "css/importance.h"
#include "css/stylesheet.h"

namespace morvane::css {
namespace {

const char* name_of(SelectorUse use) {
  switch (use) {
    case SelectorUse::Inlinable: return "Inlinable";
    case SelectorUse::NeverInlinable: return "NeverInlinable";
    case SelectorUse::Invalid: return "Invalid";
  }
  return "?";
}

TEST(PseudoRules, ClassifiesSelectors) {
  using enum SelectorUse;
  struct Case {
    std::string_view selector;
    SelectorUse use;
  };
  const std::vector<Case> cases = {
      {"a", Inlinable},
      {"a:link", Inlinable},
      {"li:first-child", Inlinable},
      // Negated states hold for every element: inlined.
      {"a:not(:hover)", Inlinable},
      // States the dialect parses and never matches, in any letter case.
      {"a:hover", NeverInlinable},
      {"A:HOVER", NeverInlinable},
      {".btn:focus", NeverInlinable},
      {"a:visited", NeverInlinable},
      {"input:checked + label", NeverInlinable},
      {"button:disabled", NeverInlinable},
      {"table a:active span", NeverInlinable},
      // States the dialect rejects.
      {"a:focus-visible", NeverInlinable},
      {"div:focus-within", NeverInlinable},
      {"input:placeholder-shown", NeverInlinable},
      {":target", NeverInlinable},
      {"input:-webkit-autofill", NeverInlinable},
      // Pseudo-elements, the legacy single-colon forms included.
      {"p::before", NeverInlinable},
      {"p:after", NeverInlinable},
      {"p:FIRST-LETTER", NeverInlinable},
      {"::selection", NeverInlinable},
      {"::-moz-selection", NeverInlinable},
      {"input::placeholder", NeverInlinable},
      {"input::-webkit-input-placeholder", NeverInlinable},
      {"a:hover::after", NeverInlinable},
      {"p::before:hover", NeverInlinable},
      {"video::cue(b)", NeverInlinable},
      // A pseudo-element is the end of a selector.
      {"p::before span", Invalid},
      {"p::before.x", Invalid},
      // Merely invalid, with or without states.
      {"", Invalid},
      {"a:unknown", Invalid},
      {"a:hover:unknown", Invalid},
      {":is(a):hover", Invalid},
      {"svg|a:hover", Invalid},
      {"a:not(:focus-visible)", Invalid},
      {"$$$:hover", Invalid},
  };
  for (const Case& c : cases) EXPECT_STREQ(name_of(classify_selector(c.selector)), name_of(c.use)) << c.selector;
}

TEST(PseudoRules, KeepsOnlyTheSelectorsThatAreNeverInlined) {
  struct Case {
    std::string_view selector_text;
    std::string_view kept;  // empty: nothing kept
  };
  const std::vector<Case> cases = {
      {"a:hover ", "a:hover "},
      {"a:hover, a:focus ", "a:hover, a:focus "},
      {"a, a:hover ", "a:hover"},
      {"a:hover,a,b::after", "a:hover, b::after"},
      {"a /* x */ , /* y */ a:hover /* z */ ", "a:hover"},
      {"a, b", ""},
      {"a:unknown, b", ""},
      {"a:hover, $$$ ", "a:hover"},
      // Commas inside functions and strings do not split.
      {"a:not(.x, .y):hover, b", "a:not(.x, .y):hover"},
      {"a[title=\"x, y\"]:hover", "a[title=\"x, y\"]:hover"},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    const bool kept = append_never_inlinable_selectors(c.selector_text, out);
    EXPECT_EQ(kept, !c.kept.empty()) << c.selector_text;
    std::string expected = "<";
    expected.append(c.kept);
    EXPECT_EQ(out, expected) << c.selector_text;
  }
}

TEST(PseudoRules, KeptWithTheAtRulesInSourceOrder) {
  struct Case {
    std::string_view css;
    bool keep_at_rules;
    bool collect_rules;
    std::string_view kept;
    std::size_t rules;
  };
  const std::vector<Case> cases = {
      {"a:hover { color: red } a { color: blue }", false, true, "a:hover { color: red } ", 2},
      {"a, a:hover{color:red}", false, true, "a:hover{color:red} ", 1},
      // At-rules stay dropped without keepAtRules, and their :hover rules
      // with them; with it they are kept whole, in source order.
      {"@media print { a:hover { x: 1 } } a:hover { x: 2 }", false, true, "a:hover { x: 2 } ", 1},
      {"a:hover{x:1} @media print { a:hover { x: 2 } } p::after{x:3}", true, true,
       "a:hover{x:1} @media print { a:hover { x: 2 } } p::after{x:3} ", 2},
      // Only the at-rules and pseudo rules are read when nothing is inlined.
      {"a:hover{x:1} b{x:2}", true, false, "a:hover{x:1} ", 0},
      // Nested rules are part of their block, not rules of their own.
      {"a { &:hover { x: 1 } }", false, true, "", 1},
      // U+0000 is read as U+FFFD, also in kept text.
      {std::string_view("a:hover{content:\"\0\"}", 20), false, true, "a:hover{content:\"\xEF\xBF\xBD\"} ", 1},
      // An unterminated block ends with its source.
      {"a:hover { color: red", false, true, "a:hover { color: red} ", 1},
  };
  for (const Case& c : cases) {
    const ParsedStylesheet sheet = parse_stylesheet(c.css, c.keep_at_rules, c.collect_rules, PseudoRules::Keep);
    ASSERT_TRUE(sheet.at_rules_text.has_value()) << c.css;
    EXPECT_EQ(*sheet.at_rules_text, c.kept) << c.css;
    EXPECT_EQ(sheet.rules.size(), c.rules) << c.css;
  }
  // Not asked for: nothing kept, as before.
  EXPECT_FALSE(parse_stylesheet("a:hover{x:1}", false, true).at_rules_text.has_value());
  EXPECT_EQ(*parse_stylesheet("a:hover{x:1} @media x{}", true, true).at_rules_text, "@media x{} ");
}

TEST(Importance, AsABrowserReadsIt) {
  struct Case {
    std::string_view value;
    bool important;
    std::string_view without;
  };
  const std::vector<Case> cases = {
      {" red", false, " red"},
      {" red !important", true, " red"},
      {" red!important ", true, " red"},
      {" red ! IMPORTANT", true, " red"},
      {" red /* a */ ! /* b */ important /* c */", true, " red"},
      {"!important", true, ""},
      {" red !important x", false, " red !important x"},
      {" \"!important\"", false, " \"!important\""},
      {" f(!important)", false, " f(!important)"},
      {" a !importantx", false, " a !importantx"},
      {" !", false, " !"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(importance_of(c.value).important, c.important) << c.value;
    EXPECT_EQ(without_importance(c.value), c.without) << c.value;
  }
}

}  // namespace
}  // namespace morvane::css
