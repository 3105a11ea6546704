// What a selector text is read to require: exactly what the table says, and,
// for every selector that parses, only what its top-level compounds hold.

#include "css/required_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "css/selector_parser.h"

namespace morvane::css {
namespace {

// A name as a selector writes it: "." for a class, "#" for an id, ":" for a
// pseudo-class, nothing for a local name.
std::string written(RequiredName::Kind kind, std::string_view name) {
  const std::string_view sigil = kind == RequiredName::Kind::Class         ? "."
                                 : kind == RequiredName::Kind::Id          ? "#"
                                 : kind == RequiredName::Kind::PseudoClass ? ":"
                                                                           : "";
  std::string text(sigil);
  text.append(name.data(), name.size());
  return text;
}

std::vector<std::string> read_names(std::string_view selector) {
  std::vector<std::string> names;
  RequiredNames reader(selector);
  while (const auto name = reader.next()) names.push_back(written(name->kind, name->name));
  return names;
}

struct Case {
  std::string_view selector;
  std::vector<std::string> names;
};

TEST(RequiredNames, ReadsTopLevelPlainNames) {
  const std::vector<Case> cases = {
      {"td.large-1.first", {"td", ".large-1", ".first"}},
      {" #outlook a", {"#outlook", "a"}},
      {".collapse > tbody>tr + th.large-1~b", {".collapse", "tbody", "tr", "th", ".large-1", "b"}},
      {"h1 a:active", {"h1", "a", ":active"}},
      {"a::before", {"a"}},
      {"a:not(.x) .y", {"a", ".y"}},
      {"a:not(:not(.x)) .y", {"a", ".y"}},
      {"[class~=\".x\"] .y", {".y"}},
      {"[title=\")]\"] .y", {".y"}},
      {"[title='\\'.x'] .y", {".y"}},
      {std::string_view("[t=\"a\\\r\n.b]\"] .c"), {".c"}},
      {"a/* .x */.y", {"a", ".y"}},
      {"a/**/b", {"a"}},  // two words run together: no selector
      {"a/* .x", {"a"}},
      {".a\\62 c .d", {".d"}},       // an escaped name is not read
      {"\\62 ody .d", {".d"}},       // nor what follows an escape in it
      {".caf\xC3\xA9 .d", {".d"}},  // nor a name going on past ASCII
      {std::string_view("b\0 .a\0 .d", 9), {".d"}},  // U+0000 is read as U+FFFD, a name character
      {"x\\.y", {}},
      {".d t\\", {".d"}},  // a backslash at the end escapes U+FFFD
      {"#1a .b", {".b"}},
      {".-x .--y .- -z", {".-x", ".--y", "-z"}},
      {".5 .b 1e3", {".b"}},
      {"svg|rect *|circle |line", {"rect", "circle", "line"}},
      {"a:nth-child(2n+1).odd", {"a", ".odd"}},
      {".f(x) .g", {".g"}},
      {"a) .x", {"a"}},  // no selector: nothing is read past the stray closer
      {"a( .x ] .y ) .z", {".z"}},
      {"--> .x", {".x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_names(c.selector), c.names) << "selector: " << c.selector;
  }
}

// `depth` blocks opened with `open` and closed with `close`, then a class.
std::string nested_then_class(std::size_t depth, char open, char close) {
  std::string text(depth, open);
  text.append(depth, close);
  text.append(".x");
  return text;
}

TEST(RequiredNames, StopsAtDeepNesting) {
  EXPECT_TRUE(read_names(nested_then_class(40, '(', ')')).empty());
  EXPECT_EQ(read_names(nested_then_class(30, '[', ']')), std::vector<std::string>{".x"});
}

// The text of every component of the top-level compounds, as read_names
// writes it.
std::vector<std::string> top_level_components(const ParsedSelectorList& list) {
  std::vector<std::string> out;
  for (const ComplexSelector& s : list.selectors()) {
    for (std::uint32_t i = s.begin; i < s.end; ++i) {
      const Component& c = list.components()[i];
      if (c.kind == ComponentKind::Class) out.push_back(written(RequiredName::Kind::Class, c.value));
      if (c.kind == ComponentKind::Id) out.push_back(written(RequiredName::Kind::Id, c.value));
      if (c.kind == ComponentKind::LocalName) out.push_back(written(RequiredName::Kind::LocalName, c.name.as_written));
    }
  }
  return out;
}

// Every name read is a class, id or local name of a top-level compound of
// the parse, or a pseudo-class of the system's own.
TEST(RequiredNames, NamesAreTopLevelComponentsOfTheParse) {
  const std::vector<std::string_view> selectors = {
      "td.a.b",   "#i > .c ~ .d + e",  ".a:not(.b, #c)",       "[x=\".q\"].r", "a:nth-of-type(2n).s",
      ".t\\31 .u", ".v:not(:not(.w)).x", "*|*.y",               "a /**/ .z",    ".A.a",
      "A:HOVER",  "p:first-child",     "a+b",                  "|rect",     "\\62 ody td",
  };
  for (const std::string_view selector : selectors) {
    const auto parsed = parse_selector_list(selector);
    ASSERT_TRUE(parsed) << "selector: " << selector;
    const std::vector<std::string> top = top_level_components(*parsed);
    RequiredNames reader(selector);
    while (const auto name = reader.next()) {
      if (name->kind == RequiredName::Kind::PseudoClass) {
        EXPECT_TRUE(system_pseudo_class_named(name->name).has_value() || name->name == "first-child")
            << "selector: " << selector << ", read :" << name->name;
        continue;
      }
      const std::string text = written(name->kind, name->name);
      EXPECT_NE(std::find(top.begin(), top.end(), text), top.end()) << "selector: " << selector << ", read " << text;
    }
  }
}

}  // namespace
}  // namespace morvane::css
