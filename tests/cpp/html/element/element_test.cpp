// The element adapter's answers, straight from the arena links.

#include "html/element/element.h"

#include <gtest/gtest.h>

#include "html/iter/doc_builder.h"

namespace morvane::html {
namespace {

using testing::build_document;

// Scans the element list in order and returns the first match. An unknown id throws, so a typing
// error in a test doesn't end in an empty result being dereferenced.
Element by_id(const Document& doc, std::string_view id) {
  for (NodeId e : doc.elements) {
    if (doc.attribute(*doc[e].data.element(), atoms::id) == id) return *as_element(doc, e);
  }
  throw std::logic_error("no such id");
}

TEST(Element, TreeLinks) {
  // A text stands before the first link, and a text and a comment between the two, so the sibling
  // steps below have to skip nodes that aren't elements.
  const Document doc = build_document("<html id=h>t<a id=a></a>x<!--c--><b id=b></b></html>");
  const Element h = by_id(doc, "h"), a = by_id(doc, "a"), b = by_id(doc, "b");
  EXPECT_FALSE(h.parent_element());  // the parent is the document node
  EXPECT_EQ(a.parent_element(), h);
  EXPECT_FALSE(a.previous_element_sibling());
  EXPECT_EQ(a.next_element_sibling(), b);
  EXPECT_EQ(b.previous_element_sibling(), a);
  EXPECT_FALSE(b.next_element_sibling());
  EXPECT_TRUE(h.is_root_element());
  EXPECT_FALSE(a.is_root_element());
  EXPECT_TRUE(a.same_type_as(by_id(doc, "a")));
  EXPECT_FALSE(a.same_type_as(b));
  // Only element nodes have a view.
  EXPECT_EQ(as_element(doc, a.node_id()), a);
  EXPECT_FALSE(as_element(doc, *doc[a.node_id()].previous_sibling));  // a text node
  EXPECT_FALSE(as_element(doc, DOCUMENT_ROOT));
}

TEST(Element, ClassNames) {
  // The first class value has blanks at both ends, a doubled space and a tab, which must not
  // produce empty names or hide real ones.
  const Document doc = build_document("<p id=m class=' one  two\tthree '></p><p id=s class=solo></p><p id=n></p>");
  const Element m = by_id(doc, "m"), s = by_id(doc, "s"), n = by_id(doc, "n");
  for (const char* name : {"one", "two", "three"}) EXPECT_TRUE(m.has_class_name(name)) << name;
  // Names match whole and with exact case: "on" and "hree" are parts of names, and "one two" spans
  // two of them.
  for (const char* name : {"", "on", "One", "one two", "four", "hree"}) EXPECT_FALSE(m.has_class_name(name)) << name;
  EXPECT_TRUE(s.has_class_name("solo"));
  EXPECT_FALSE(s.has_class_name("sol"));
  EXPECT_FALSE(n.has_class_name("x"));
}

TEST(Element, AttributeLookupAndNamespaces) {
  const Document doc = build_document("<svg:a id=l xlink:href=x class=c></svg:a>");
  const Element l = by_id(doc, "l");
  const Atom href = *doc.atoms().find("href");
  // A null operation asks just whether the attribute exists. The empty namespace doesn't match the
  // prefixed href, whereas std::nullopt below accepts whatever namespace it has.
  EXPECT_FALSE(l.attribute_matches(atoms::empty, href, nullptr));
  EXPECT_FALSE(l.attribute_matches(atoms::ns_xlink, href, nullptr));  // a specific namespace wants no prefix
  EXPECT_TRUE(l.attribute_matches(std::nullopt, href, nullptr));
  const css::AttributeOperation is_c{css::AttributeOperator::Equal, "c", false};
  // The class is stored apart from the other attributes, so matching has to consult the class
  // value too, with or without a namespace given.
  EXPECT_TRUE(l.attribute_matches(atoms::empty, atoms::class_, &is_c));
  EXPECT_TRUE(l.attribute_matches(std::nullopt, atoms::class_, &is_c));
  EXPECT_FALSE(l.in_html_namespace());
  EXPECT_TRUE(l.namespace_is(atoms::ns_svg));
  EXPECT_FALSE(l.is_hyperlink());
}

TEST(Element, AttributeValueOperators) {
  using Op = css::AttributeOperator;
  struct Case {
    std::string_view value;
    Op op;
    std::string_view operand;
    bool case_insensitive;
    bool expected;
  };
  // An empty operand matches an empty value under Equal, but the Includes, Prefix, Suffix and
  // Substring rows reject it. DashMatch wants the whole value or a hyphen right after the operand,
  // so "en" fits "en-us" but not "english". An operand longer than the value can't be a substring.
  for (const Case& c : std::initializer_list<Case>{
           {"abc", Op::Equal, "abc", false, true},
           {"abc", Op::Equal, "ABC", false, false},
           {"abc", Op::Equal, "ABC", true, true},
           {"", Op::Equal, "", false, true},
           {"a b\tc", Op::Includes, "c", false, true},
           {"a b", Op::Includes, "a b", false, false},
           {"", Op::Includes, "", false, false},
           {"A B", Op::Includes, "b", true, true},
           {"en", Op::DashMatch, "en", false, true},
           {"en-us", Op::DashMatch, "en", false, true},
           {"english", Op::DashMatch, "en", false, false},
           {"EN-us", Op::DashMatch, "en", true, true},
           {"abc", Op::Prefix, "ab", false, true},
           {"abc", Op::Prefix, "", false, false},
           {"abc", Op::Suffix, "BC", true, true},
           {"abc", Op::Suffix, "", false, false},
           {"abc", Op::Substring, "b", false, true},
           {"aBc", Op::Substring, "bC", true, true},
           {"abc", Op::Substring, "", false, false},
           {"ab", Op::Substring, "abc", true, false},
       }) {
    EXPECT_EQ(attribute_value_matches(c.value, {c.op, c.operand, c.case_insensitive}), c.expected)
        << "value «" << c.value << "» op " << static_cast<int>(c.op) << " «" << c.operand << "» ci "
        << c.case_insensitive;
  }
}

}  // namespace
}  // namespace morvane::html
