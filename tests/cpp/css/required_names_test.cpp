// The names a selector text is read to require: exactly those of the table,
// and, for every selector that parses, only classes and ids of its top-level
// compounds.

#include "css/required_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "css/selector_parser.h"

namespace morvane::css {
namespace {

// A name as a selector writes it: "." or "#" and the name.
std::string written(char sigil, std::string_view name) {
  std::string text(1, sigil);
  text.append(name);
  return text;
}

std::vector<std::string> read_names(std::string_view selector) {
  std::vector<std::string> names;
  RequiredNames reader(selector);
  while (const auto name = reader.next())
    names.push_back(written(name->kind == RequiredName::Kind::Class ? '.' : '#', name->name));
  return names;
}

struct Case {
  std::string_view selector;
  std::vector<std::string> names;
};

const std::vector<Case> kCases = {
    {"td.large-1.first", {".large-1", ".first"}},
    {"#outlook a", {"#outlook"}},
    {".collapse > tbody > tr > th.large-1", {".collapse", ".large-1"}},
    {"a:not(.x) .y", {".y"}},
    {"a:not(:not(.x)) .y", {".y"}},
    {"[class~=\".x\"] .y", {".y"}},
    {"[title=\")]\"] .y", {".y"}},
    {"[title='\\'.x'] .y", {".y"}},
    {"a/* .x */.y", {".y"}},
    {"a/* .x", {}},
    {".a\\62 c .d", {".d"}},       // an escaped name is not read
    {".caf\xC3\xA9 .d", {".d"}},  // nor one going on past ASCII
    {"x\\.y", {}},
    {"#1a .b", {".b"}},
    {".-x .--y .-", {".-x", ".--y"}},
    {".5 .b", {".b"}},
    {"a:nth-child(2n+1).odd", {".odd"}},
    {".f(x) .g", {".g"}},
    {"a) .x", {}},  // no selector: nothing is read past the stray closer
    {"a( .x ] .y ) .z", {".z"}},
    {std::string_view("[t=\"a\\\r\n.b]\"] .c"), {".c"}},
};

TEST(RequiredNames, ReadsTopLevelPlainNames) {
  for (const Case& c : kCases) {
    EXPECT_EQ(read_names(c.selector), c.names) << "selector: " << c.selector;
  }
}

TEST(RequiredNames, StopsAtDeepNesting) {
  const std::string deep = std::string(40, '(') + std::string(40, ')') + ".x";
  EXPECT_TRUE(read_names(deep).empty());
  const std::string shallow = std::string(30, '[') + std::string(30, ']') + ".x";
  EXPECT_EQ(read_names(shallow), std::vector<std::string>{".x"});
}

// Every name read is a class or id of a top-level compound of the parse.
TEST(RequiredNames, NamesAreTopLevelComponentsOfTheParse) {
  const std::vector<std::string_view> selectors = {
      "td.a.b", "#i > .c ~ .d + e", ".a:not(.b, #c)", "[x=\".q\"].r", "a:nth-of-type(2n).s", ".t\\31 .u",
      ".v:not(:not(.w)).x", "*|*.y", "a /**/ .z", ".A.a"};
  for (const std::string_view selector : selectors) {
    const auto parsed = parse_selector_list(selector);
    ASSERT_TRUE(parsed) << "selector: " << selector;
    std::vector<std::string> top;
    for (const ComplexSelector& s : parsed->selectors()) {
      for (std::uint32_t i = s.begin; i < s.end; ++i) {
        const Component& c = parsed->components()[i];
        if (c.kind == ComponentKind::Class) top.push_back(written('.', c.value));
        if (c.kind == ComponentKind::Id) top.push_back(written('#', c.value));
      }
    }
    for (const std::string& name : read_names(selector)) {
      EXPECT_NE(std::find(top.begin(), top.end(), name), top.end()) << "selector: " << selector << ", read " << name;
    }
  }
}

}  // namespace
}  // namespace morvane::css
