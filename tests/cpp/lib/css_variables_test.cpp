#include "lib/css_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

using Scope = std::vector<CustomProperty>;

// Resolves `value` under the given scopes, outermost first.
std::string resolved(const std::vector<Scope>& scopes, std::string_view value, bool* complete = nullptr,
                     VariableLimits limits = {}) {
  CssVariables variables(limits);
  for (const Scope& scope : scopes) variables.enter(scope);
  std::string out;
  const bool all = variables.substitute(value, out);
  if (complete) *complete = all;
  for (std::size_t i = 0; i < scopes.size(); ++i) variables.leave();
  return out;
}

TEST(CssVariables, SubstitutesReferencesByTheirValues) {
  struct Case {
    std::vector<Scope> scopes;
    std::string_view value;
    std::string_view expected;
    bool complete;
  };
  const std::vector<Case> cases = {
      {{{{"--c", " red "}}}, "var(--c)", "red", true},
      {{{{"--c", "red"}}}, "1px solid var( --c )", "1px solid red", true},
      {{{{"--c", "red"}}}, "VAR(--c)", "red", true},
      {{{{"--c", "red !important"}}}, "var(--c)", "red", true},
      {{{{"--c", "red"}}}, "var(/* x */--c/* y */)", "red", true},
      {{{{"--w", "600"}}}, "calc(var(--w) * 1px)", "calc(600 * 1px)", true},
      {{{{"--a", "1px"}, {"--b", "2px"}}}, "var(--a) var(--b) var(--a)", "1px 2px 1px", true},
      // Names compare exactly, escapes decoded.
      {{{{"--C", "red"}}}, "var(--c)", "var(--c)", false},
      {{{{"--a", "red"}}}, "var(--\\61)", "red", true},
      // Fallbacks, nested and resolved; an empty one is a value too.
      {{}, "var(--x, blue)", "blue", true},
      {{}, "var(--x,  1px  2px )", "1px  2px", true},
      {{}, "var(--x,)", "", true},
      {{}, "var(--x, var(--y, green))", "green", true},
      {{{{"--y", "navy"}}}, "var(--x, var(--y))", "navy", true},
      {{}, "var(--x, rgb(1, 2, 3))", "rgb(1, 2, 3)", true},
      {{}, "var(--x, var(--y))", "var(--x, var(--y))", false},
      {{}, "var(--x)", "var(--x)", false},
      // One unresolved reference leaves only itself as written.
      {{{{"--a", "1px"}}}, "var(--a) var(--b)", "1px var(--b)", false},
      // Not references: strings, URLs, other functions, malformed var().
      {{{{"--c", "red"}}}, "\"var(--c)\"", "\"var(--c)\"", true},
      {{{{"--c", "red"}}}, "url(var(--c))", "url(var(--c))", true},
      {{{{"--c", "red"}}}, "var(c) var(--c)", "var(c) red", false},
      {{{{"--c", "red"}}}, "var(--c red)", "var(--c red)", false},
      {{{{"--c", "red"}}}, "var(var(--c))", "var(var(--c))", false},
      // An unclosed var() closes at the end of the value.
      {{{{"--c", "red"}}}, "x var(--c", "x red", true},
      {{}, "var(--x, f(a", "f(a", true},
      // Inherited from the nearest scope that declares the property.
      {{{{"--c", "red"}}, {{"--d", "x"}}}, "var(--c)", "red", true},
      {{{{"--c", "red"}}, {{"--c", "blue"}}}, "var(--c)", "blue", true},
      // A custom property's references resolve where it is declared; the
      // inner scope sees the resolved value.
      {{{{"--a", "1"}, {"--b", "var(--a) 2"}}, {{"--a", "9"}}}, "var(--b)", "1 2", true},
      {{{{"--a", "1"}}, {{"--b", "var(--a) 2"}, {"--a", "9"}}}, "var(--b)", "9 2", true},
      // Invalid properties: their references take the fallback.
      {{{{"--a", "var(--missing)"}}}, "var(--a)", "var(--a)", false},
      {{{{"--a", "var(--missing)"}}}, "var(--a, ok)", "ok", true},
      {{{{"--a", "var(--missing, ok)"}}}, "var(--a)", "ok", true},
      // Cycles: every property in one is invalid, fallbacks or not.
      {{{{"--a", "var(--b)"}, {"--b", "var(--a)"}}}, "var(--a) var(--b)", "var(--a) var(--b)", false},
      {{{{"--a", "var(--b, 1)"}, {"--b", "var(--a, 2)"}}}, "var(--a)", "var(--a)", false},
      {{{{"--a", "var(--a)"}}}, "var(--a, z)", "z", true},
      {{{{"--a", "5"}}, {{"--a", "var(--a)"}}}, "var(--a)", "var(--a)", false},
      {{{{"--a", "var(--b)"}, {"--b", "var(--c)"}, {"--c", "var(--b)"}, {"--d", "var(--a, d)"}}},
       "var(--d)", "d", true},
  };
  for (const Case& c : cases) {
    bool complete = false;
    EXPECT_EQ(resolved(c.scopes, c.value, &complete), c.expected) << "value: " << c.value;
    EXPECT_EQ(complete, c.complete) << "value: " << c.value;
  }
}

TEST(CssVariables, LeavingAScopeRestoresTheOuterBindings) {
  CssVariables variables;
  const Scope outer = {{"--c", "red"}};
  const Scope inner = {{"--c", "blue"}, {"--d", "x"}};
  variables.enter(outer);
  variables.enter(inner);
  std::string out;
  variables.substitute("var(--c) var(--d)", out);
  EXPECT_EQ(out, "blue x");
  variables.leave();
  out.clear();
  variables.substitute("var(--c) var(--d)", out);
  EXPECT_EQ(out, "red var(--d)");
  variables.leave();
  out.clear();
  variables.substitute("var(--c)", out);
  EXPECT_EQ(out, "var(--c)");
  variables.leave();  // more leaves than enters: nothing to close
}

TEST(CssVariables, ExponentialGrowthStopsAtTheCaps) {
  // --p0 doubles each level: 2^40 bytes unchecked.
  std::vector<std::string> values;
  Scope scope;
  for (int i = 0; i < 40; ++i) values.push_back("var(--p" + std::to_string(i + 1) + ") var(--p" + std::to_string(i + 1) + ")");
  values.push_back("ab");
  std::vector<std::string> names;
  for (int i = 0; i <= 40; ++i) names.push_back("--p" + std::to_string(i));
  for (int i = 0; i <= 40; ++i) scope.push_back({names[i], values[i]});

  bool complete = true;
  // Deeper than the depth cap: left as written, fallback or not; a
  // property nearer the end of the chain still resolves.
  const VariableLimits shallow{8, 1 << 20, 1 << 20};
  EXPECT_EQ(resolved({scope}, "var(--p0, x)", &complete, shallow), "var(--p0, x)");
  EXPECT_FALSE(complete);
  EXPECT_EQ(resolved({scope}, "var(--p38)", &complete, shallow), "ab ab ab ab");
  EXPECT_TRUE(complete);
  // Past the size cap: left as written too.
  const VariableLimits narrow{64, 4096, 1 << 20};
  EXPECT_EQ(resolved({scope}, "var(--p28, x)", &complete, narrow), "var(--p28, x)");
  EXPECT_FALSE(complete);
  EXPECT_EQ(resolved({scope}, "var(--p0)", &complete, narrow), "var(--p0)");
  EXPECT_EQ(resolved({scope}, "var(--p38)", &complete, narrow), "ab ab ab ab");
  EXPECT_TRUE(complete);

  // The bytes substituted per call are capped as well: many small
  // substitutions stop once the budget is spent.
  CssVariables variables(VariableLimits{8, 4096, 100});
  const Scope small = {{"--a", "0123456789"}};
  variables.enter(small);
  std::size_t replaced = 0;
  for (int i = 0; i < 50; ++i) {
    std::string out;
    if (variables.substitute("var(--a)", out)) ++replaced;
  }
  EXPECT_EQ(replaced, 10u);
}

TEST(CssVariables, MayReferenceVariables) {
  EXPECT_FALSE(may_reference_variables("1px solid red"));
  EXPECT_FALSE(may_reference_variables("rgb(1,2,3)"));
  EXPECT_TRUE(may_reference_variables("calc(VaR(--x))"));
  EXPECT_TRUE(may_reference_variables("v\\61r(--x)"));
}

}  // namespace
}  // namespace morvane
