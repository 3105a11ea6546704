// What the parser records: right-to-left layout, decoded names, resolved
// attribute case and An+B values; the list owns its text.

#include "css/selector_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace morvane::css {
namespace {

TEST(SelectorParser, StoresCompoundsRightToLeft) {
  const auto list = parse_selector_list("ul > li.x + P");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->selectors().size(), 1u);
  const auto c = list->components();
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].kind, ComponentKind::LocalName);
  EXPECT_EQ(c[0].name.as_written, "P");
  EXPECT_EQ(c[0].name.lower, "p");
  EXPECT_EQ(c[1].combinator, Combinator::NextSibling);
  EXPECT_EQ(c[2].name.as_written, "li");
  EXPECT_EQ(c[3].kind, ComponentKind::Class);
  EXPECT_EQ(c[4].combinator, Combinator::Child);
  EXPECT_EQ(c[5].name.as_written, "ul");
  EXPECT_EQ(list->selectors()[0].specificity, pack_specificity(0, 1, 3));
}

TEST(SelectorParser, DecodesEscapesIntoOwnedText) {
  std::string text = R"(#\31 a.a\:b[data-\41="x\"y"], .\E9t\E9)";
  auto list = parse_selector_list(text);
  ASSERT_TRUE(list);
  text.assign(text.size(), '#');  // the list must not point into the source
  const ParsedSelectorList moved = std::move(*list);
  const auto c = moved.components();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].value, "1a");
  EXPECT_EQ(c[1].value, "a:b");
  EXPECT_EQ(c[2].name.as_written, "data-A");
  EXPECT_EQ(c[2].name.lower, "data-a");
  EXPECT_EQ(c[2].value, "x\"y");
  EXPECT_EQ(c[3].value, "\xC3\xA9t\xC3\xA9");
}

TEST(SelectorParser, ResolvesAttributeCase) {
  struct Case {
    const char* selector;
    AttributeCase expected;
  };
  for (const Case& c : {Case{"[type=a]", AttributeCase::AsciiInsensitiveIfHtml},
                        Case{"[TYPE=a]", AttributeCase::AsciiInsensitiveIfHtml},
                        Case{"[data-x=a]", AttributeCase::Sensitive},
                        Case{"[|type=a]", AttributeCase::Sensitive},
                        Case{"[*|type=a]", AttributeCase::Sensitive},
                        Case{"[type=a s]", AttributeCase::Sensitive},
                        Case{"[data-x='a' I]", AttributeCase::AsciiInsensitive}}) {
    const auto list = parse_selector_list(c.selector);
    ASSERT_TRUE(list) << c.selector;
    EXPECT_EQ(list->components()[0].attribute_case, c.expected) << c.selector;
  }
}

TEST(SelectorParser, NthArgumentsAndNesting) {
  const auto list = parse_selector_list(":nth-last-of-type( -n+ 3 ):not(a, b:not(c)), d");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->selectors().size(), 2u);
  const auto c = list->components();
  const auto top = c.subspan(list->selectors()[0].begin);  // :not() arguments are stored first
  EXPECT_EQ(top[0].kind, ComponentKind::NthLastOfType);
  EXPECT_EQ(top[0].a, -1);
  EXPECT_EQ(top[0].b, 3);
  ASSERT_EQ(top[1].kind, ComponentKind::Negation);
  ASSERT_EQ(top[1].count, 2u);
  // The arguments of one :not() are contiguous even when they nest.
  const auto first = list->nested()[top[1].first];
  const auto second = list->nested()[top[1].first + 1];
  EXPECT_EQ(c[first.begin].name.as_written, "a");
  EXPECT_EQ(c[second.begin].name.as_written, "b");
  EXPECT_EQ(c[second.begin + 1].kind, ComponentKind::Negation);
}

// A flat description of a parsed list, for comparing two parses.
std::string describe(const std::expected<ParsedSelectorList, SelectorParseError>& list) {
  if (!list) return "ERROR";
  std::ostringstream out;
  auto complex = [&](const ComplexSelector& s) {
    out << "{" << s.specificity << ":";
    for (std::uint32_t i = s.begin; i < s.end; ++i) {
      const Component& c = list->components()[i];
      out << ' ' << static_cast<int>(c.kind) << '/' << static_cast<int>(c.combinator) << '/' << c.name.as_written
          << '/' << c.name.lower << '/' << c.value << '/' << c.a << ',' << c.b << ',' << c.first << ',' << c.count
          << ',' << static_cast<int>(c.attribute_case) << ',' << static_cast<int>(c.op) << ','
          << static_cast<int>(c.pseudo_class) << ',' << c.any_namespace;
    }
    out << "}";
  };
  for (const ComplexSelector& s : list->selectors()) complex(s);
  out << " nested";
  for (const ComplexSelector& s : list->nested()) complex(s);
  return out.str();
}

TEST(SelectorParser, ReusedScratchParsesLikeAFreshOne) {
  // Failures part-way (inside :not(), :host(), attributes) leave the
  // scratch dirty; the next parse must not see any of it.
  SelectorParseScratch scratch;
  for (const char* selector :
       {"ul > li.x + P", "a:not(.b, c:not(#d)) e", ":not(.x, y", ":not(a, b:not(c), ::before)", ".a .b .c .d",
        ":host(div.x) p", ":host(div ::x)", "[data-x='a' I] ~ b", "[x=", "a, b, c:not(d), e", "p::first-line",
        ":nth-child(2n+1):not(:not(:not(p)))", "#a", "", "x > y > z", "li:nth-child(2 of .x)", "*|*.q"}) {
    EXPECT_EQ(describe(parse_selector_list(selector, scratch)), describe(parse_selector_list(selector)))
        << "selector «" << selector << "»";
  }
}

// Everything a parsed list records, one line per component and selector.
std::string describe(const ParsedSelectorList& list) {
  std::ostringstream out;
  for (const Component& c : list.components()) {
    out << static_cast<int>(c.kind) << " " << static_cast<int>(c.combinator) << " " << static_cast<int>(c.op) << " "
        << static_cast<int>(c.attribute_case) << " " << static_cast<int>(c.pseudo_class) << " " << c.any_namespace
        << " " << c.a << " " << c.b << " " << c.first << " " << c.count << " [" << c.name.as_written << "|"
        << c.name.lower << "] [" << c.value << "]\n";
  }
  for (const auto& group : {list.selectors(), list.nested()}) {
    for (const ComplexSelector& s : group) out << "(" << s.begin << " " << s.end << " " << s.specificity << ")";
    out << "\n";
  }
  return out.str();
}

// What the simple reader reads, or "declined", with the storage of the
// lists read before handed back to `scratch`, as selection hands it back.
std::string simple(std::string_view text, SelectorParseScratch& scratch) {
  auto list = parse_simple_selector_list(text, scratch);
  if (!list) return "declined";
  std::string reading = describe(*list);
  scratch.recycle(std::move(*list));
  return reading;
}

std::string simple(std::string_view text) {
  SelectorParseScratch scratch;
  return simple(text, scratch);
}

TEST(SelectorParser, SimpleSelectorsReadAsTheParserReadsThem) {
  for (const char* text : {"p", "P", "*", " p ", "h1.x", ".a.b", "#a", "#a#b", "*.x", "div p", "div > p", "a+b",
                           "a ~ b", "ul li a span", "td\t>\n.x\r\f+ *", "-x", "--", "--x", "_a-1", "a--", "a-->b",
                           "#-a", ".A#B", "table.Content td.x > p#i", "x1.y2#z3", "a:hover", "a:HOVER", "h1 a:active",
                           ":first-child", "p :last-child", "td:Only-Of-Type.x", "a:link:visited",
                           ":root > body", "p:empty#e"}) {
    const auto parsed = parse_selector_list(text);
    ASSERT_TRUE(parsed) << "«" << text << "»";
    EXPECT_EQ(simple(text), describe(*parsed)) << "«" << text << "»";
  }
  // Left to the parser: anything else, whether it parses or not.
  for (const char* text : {"", " ", "a:nothing", "li:nth-child", "a::before", "a:not(b)", "a:nth-child(1)", "a:", "a:\\68 over",
                           "a[b]", "a, b", "svg|rect", "*|a", "|a", "a|b", "#1a", ".5", ". x",
                           "> p", "p >", "p > > p", "a -->b", ".-->", "#-->", "\\61", "\xC3\xA9", "a\xC3\xA9",
                           "a/**/b", "a(b)", "a*b", "*p", "a +5", "a ~=b", "a||b", "p{", "&", "-1", "a>-1"}) {
    EXPECT_EQ(simple(text), "declined") << "«" << text << "»";
  }
  // Generated texts over the characters that matter: what the reader reads
  // is what the parser reads.
  std::mt19937 random(11);
  const std::vector<std::string_view> pieces = {"a", "B", "1", "-", "_", "#", ".", "*", " ", "\t", ">", "+", "~",
                                                "|", ":", "(", ")", "\\", ",", "\xC3\xA9", "/*", "*/", "-->", "=",
                                                "x", "p", ".a", "#b", " > ", " ", ":hover", ":first-child", "::",
                                                ":root", "LINK", "empty"};
  // One scratch throughout: each read fills storage that earlier reads of
  // one compound or several, or declined ones, left behind.
  SelectorParseScratch scratch;
  int read = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    const std::string reading = simple(text, scratch);
    if (reading == "declined") continue;
    ++read;
    const auto parsed = parse_selector_list(text);
    ASSERT_TRUE(parsed) << "«" << text << "»";
    ASSERT_EQ(reading, describe(*parsed)) << "«" << text << "»";
  }
  EXPECT_GT(read, 1000);
}

}  // namespace
}  // namespace morvane::css
