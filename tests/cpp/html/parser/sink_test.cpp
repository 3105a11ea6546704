// What the sink records and how it shapes the Document, beyond what the
// html5lib tree dump can show: the three lists, the control attribute, the
// stylesheet-link marks, text merging, fragment layout and invariant errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/internal_error.h"
#include "html/document/document.h"
#include "html/parser/parse.h"
#include "html/parser/sink.h"

namespace morvane::html {
namespace {

// The element pointer is used without a check, so id must name an element node. The atom's text is
// copied into a string of its own.
std::string local_name(const Document& doc, NodeId id) {
  return std::string(doc.atoms().text(doc[id].data.element()->name.local));
}

// Keeps the order and any repeats of ids, so that a whole list can be compared in one expectation.
std::vector<std::string> names(const Document& doc, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(local_name(doc, id));
  return out;
}

// Direct children only. The vector lets a test check the count first and then index by position.
std::vector<NodeId> children(const Document& doc, NodeId id) {
  std::vector<NodeId> out;
  for (NodeId c : doc.children(id)) out.push_back(c);
  return out;
}

// The first element with the given local name, in creation order.
NodeId find(const Document& doc, std::string_view local) {
  // The scan covers doc.elements, not the tree, so it also finds elements that hang from no
  // parent, and the earliest created one wins when names repeat.
  for (NodeId id : doc.elements)
    if (local_name(doc, id) == local) return id;
  // ADD_FAILURE records the failure and carries on, and the fatal ASSERT macros cannot be used in
  // a function that returns a value, so some id still has to be returned.
  ADD_FAILURE() << "no element " << local;
  return DOCUMENT_ROOT;
}

TEST(DocumentSink, ListsFollowCreationOrder) {
  const Document doc = parse_document(
      "<style>a{}</style><link rel=stylesheet href=one.css><p>x<style>b{}</style>"
      "<template><link rel=stylesheet href=two.css></template>",
      8);
  // The p start tag closes the head and brings in the body, so body comes after the first style
  // and link. Positions 2 and 6 are the styles, 3 and 8 the links, and 7 the template; the checks
  // below index by them.
  EXPECT_EQ(names(doc, doc.elements),
            (std::vector<std::string>{"html", "head", "style", "link", "body", "p", "style",
                                      "template", "link"}));
  ASSERT_EQ(doc.styles.size(), 2u);
  EXPECT_EQ(doc.styles[0], doc.elements[2]);
  EXPECT_EQ(doc.styles[1], doc.elements[6]);
  // The second entry comes from the link inside the template: template contents are recorded like
  // other content.
  ASSERT_EQ(doc.linked_stylesheets.size(), 2u);
  EXPECT_EQ(doc.linked_stylesheets[0], doc.elements[3]);
  // Template contents are the template's own children.
  EXPECT_EQ(doc[doc.elements[8]].parent, doc.elements[7]);
  std::vector<std::string_view> texts;
  for (std::string_view text : doc.style_texts()) texts.push_back(text);
  EXPECT_EQ(texts, (std::vector<std::string_view>{"a{}", "b{}"}));
}

// The value must be exactly "ignore": another case, another word or a trailing space leaves the
// element unmarked and its style recorded. The mark is set on a p as well, although a p enters
// neither list.
TEST(DocumentSink, ControlAttributeIgnore) {
  struct Case {
    const char* html;
    const char* element;
    bool ignored;
    std::size_t styles;
    std::size_t links;
  };
  const Case cases[] = {
      {"<style data-morvane=ignore>a{}</style>", "style", true, 0, 0},
      {"<link data-morvane=ignore rel=stylesheet href=a.css>", "link", true, 0, 0},
      {"<p data-morvane=ignore>", "p", true, 0, 0},
      {"<style data-morvane=IGNORE>a{}</style>", "style", false, 1, 0},
      {"<style data-morvane=keep>a{}</style>", "style", false, 1, 0},
      {"<style data-morvane=\"ignore \">a{}</style>", "style", false, 1, 0},
  };
  for (const Case& c : cases) {
    const Document doc = parse_document(c.html, 8);
    const NodeId id = find(doc, c.element);
    // An ignored element is missing from styles and linked_stylesheets only. It is still in
    // doc.elements, which is where find got its id.
    EXPECT_EQ(doc[id].data.element()->inlining_ignored, c.ignored) << c.html;
    EXPECT_EQ(doc.styles.size(), c.styles) << c.html;
    EXPECT_EQ(doc.linked_stylesheets.size(), c.links) << c.html;
  }
}

// A link is recorded when rel is exactly "stylesheet", in lower case and with no second keyword,
// and href is present and not empty. The order of the two attributes and extra attributes make no
// difference.
TEST(DocumentSink, StylesheetLinkMarks) {
  struct Case {
    const char* attributes;
    bool recorded;
  };
  const Case cases[] = {
      {"rel=stylesheet href=a.css", true},
      {"href=a.css rel=stylesheet", true},
      {"rel=stylesheet href=a.css title=x", true},
      {"rel=Stylesheet href=a.css", false},
      {"rel=\"stylesheet alternate\" href=a.css", false},
      {"rel=stylesheet", false},
      {"rel=stylesheet href=\"\"", false},
      {"rel=icon href=a.css", false},
  };
  for (const Case& c : cases) {
    const std::string html = std::string("<link ") + c.attributes + ">";
    const Document doc = parse_document(html, 8);
    EXPECT_EQ(doc.linked_stylesheets.size(), c.recorded ? 1u : 0u) << html;
    // The link is created in every case, so an empty list above comes from the attribute test and
    // not from a lost element.
    EXPECT_EQ(doc.elements.size(), 4u) << html;  // html, head, link, body
  }
}

TEST(DocumentSink, OnlyHtmlStyleAndLinkAreRecorded) {
  const Document doc = parse_document(
      "<svg><style>a{}</style><link rel=stylesheet href=a.css></svg>"
      "<math><style>b{}</style></math>",
      8);
  EXPECT_TRUE(doc.styles.empty());
  EXPECT_TRUE(doc.linked_stylesheets.empty());
  // The svg style is created before the math one, so find returns it. Its namespace shows that the
  // element does exist and that the lists are empty because it is not an HTML element.
  EXPECT_EQ(doc[find(doc, "style")].data.element()->name.ns, atoms::ns_svg);
}

// The parser treats noscript as a browser with scripting enabled does, in the head and in the body
// alike: the markup inside stays one text node, so no style or link element is created from it.
TEST(DocumentSink, NoscriptIsRawText) {
  for (const char* html : {"<head><noscript><style>a{}</style><link rel=stylesheet href=a.css>"
                           "</noscript></head>",
                           "<body><noscript><style>a{}</style><link rel=stylesheet href=a.css>"
                           "</noscript>"}) {
    const Document doc = parse_document(html, 8);
    EXPECT_TRUE(doc.styles.empty()) << html;
    EXPECT_TRUE(doc.linked_stylesheets.empty()) << html;
    const auto kids = children(doc, find(doc, "noscript"));
    ASSERT_EQ(kids.size(), 1u) << html;
    const auto* text = doc[kids[0]].data.get_if<NodeData::Text>();
    ASSERT_NE(text, nullptr) << html;
    EXPECT_EQ(text->text, "<style>a{}</style><link rel=stylesheet href=a.css>") << html;
  }
}

// The name comes out in lower case. A missing identifier and an empty one both read as "", so the
// last two plain cases expect the same result. Either quote character may delimit an identifier,
// and the other one may then appear inside it.
TEST(DocumentSink, DoctypeKeepsItsIdentifiers) {
  struct Case {
    std::string html;
    std::string name;
    std::string public_id;
    std::string system_id;
  };
  const std::vector<Case> cases = {
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", "html",
       "-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/html4/strict.dtd"},
      {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN'>", "html",
       "-//W3C//DTD HTML 4.01 Transitional//EN", ""},
      {"<!doctype html system \"about:legacy-compat\">", "html", "", "about:legacy-compat"},
      {"<!DOCTYPE html>", "html", "", ""},
      {"<!DOCTYPE html PUBLIC \"\" \"\">", "html", "", ""},
      {"<!DOCTYPE html PUBLIC 'a\"b' \"c'd\">", "html", "a\"b", "c'd"},
  };
  for (const Case& c : cases) {
    const Document doc = parse_document(c.html, 8);
    const auto kids = children(doc, DOCUMENT_ROOT);
    // The doctype and the html element, which the parser creates even when nothing follows the
    // doctype.
    ASSERT_EQ(kids.size(), 2u) << c.html;
    const auto* doctype = doc[kids[0]].data.get_if<NodeData::Doctype>();
    ASSERT_NE(doctype, nullptr) << c.html;
    EXPECT_EQ(doctype->name(), c.name) << c.html;
    EXPECT_EQ(doctype->public_id(), c.public_id) << c.html;
    EXPECT_EQ(doctype->system_id(), c.system_id) << c.html;
  }
}

TEST(DocumentSink, TextMergesAtTheInsertionPoint) {
  using namespace std::string_literals;
  struct Case {
    // A std::string with the s suffix below, because a plain C string would end at the NUL and
    // lose the "b" after it.
    std::string html;
    const char* parent;
    std::vector<std::string> texts;  // the parent's text children, in order
  };
  const Case cases[] = {
      // Character references and NULs split the parser's character runs.
      {"<p>a&amp;b&lt;c</p>", "p", {"a&b<c"}},
      {"<p>a\0b</p>"s, "p", {"ab"}},
      {"<style>a{} &amp; b{}</style>", "style", {"a{} &amp; b{}"}},
      // A comment ends a run of text.
      {"<p>a<!--c-->b</p>", "p", {"a", "b"}},
      // Foster-parented text merges with the text before the table.
      {"<div>t<table>a<tr>b</table></div>", "div", {"tab"}},
  };
  for (const Case& c : cases) {
    const Document doc = parse_document(c.html, 8);
    std::vector<std::string> texts;
    // Children that are not text are skipped here but still separate the runs. In the table case
    // "a" and "b" are both moved in front of the table, where they join "t" one after the other:
    // "t", "ta", "tab".
    for (NodeId id : doc.children(find(doc, c.parent)))
      if (const auto* t = doc[id].data.get_if<NodeData::Text>()) texts.emplace_back(t->text);
    EXPECT_EQ(texts, c.texts) << c.html;
  }
}

// A second body tag only fills gaps: id is already there and stays "a", while lang and class are
// new and get added. Class is read through class_value and not attribute, so it is checked
// separately.
TEST(DocumentSink, RepeatedBodyTagAddsMissingAttributes) {
  const Document doc = parse_document("<body id=a><body id=b lang=x class=c>", 8);
  const ElementData& body = *doc[find(doc, "body")].data.element();
  EXPECT_EQ(doc.attribute(body, atoms::id), "a");
  EXPECT_EQ(doc.attribute(body, atoms::lang), "x");
  ASSERT_NE(doc.class_value(body), nullptr);
  EXPECT_EQ(doc.class_value(body)->value(), "c");
  EXPECT_EQ(doc.elements.size(), 3u);  // no new element for the second tag

  // With a class already present, the second value neither replaces it nor is joined to it.
  const Document kept = parse_document("<body class=a><body class=b>", 8);
  EXPECT_EQ(kept.class_value(*kept[find(kept, "body")].data.element())->value(), "a");
}

// At </b> the open p lies inside the b. The p moves out to the body, a new b takes over all the
// children of p, and that new b becomes the only child of p.
TEST(DocumentSink, AdoptionAgencyRecreatesFormattingElements) {
  const Document doc = parse_document("<b><p>one<i>two</i>three</b>", 8);
  EXPECT_EQ(names(doc, doc.elements),
            (std::vector<std::string>{"html", "head", "body", "b", "p", "i", "b"}));
  const NodeId p = find(doc, "p");
  // Taken by position, since find(doc, "b") would return the original b at index 3.
  const NodeId fresh = doc.elements[6];
  EXPECT_EQ(children(doc, p), std::vector<NodeId>{fresh});
  const auto moved = children(doc, fresh);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_TRUE(doc[moved[0]].data.is<NodeData::Text>());
  EXPECT_EQ(local_name(doc, moved[1]), "i");
  EXPECT_TRUE(doc[moved[2]].data.is<NodeData::Text>());
}

// The first two elements are set up before any input is read: a nameless context element with no
// parent, then html. Parsed nodes are attached to the document root as siblings after
// FRAGMENT_ROOT, which itself stays empty.
TEST(DocumentSink, FragmentLayout) {
  const Document doc = parse_fragment("<p>a</p>text<!--c-->", 8);
  ASSERT_GE(doc.elements.size(), 3u);
  EXPECT_EQ(doc.elements[0].value(), 2u);
  EXPECT_EQ(local_name(doc, doc.elements[0]), "");
  EXPECT_FALSE(doc[doc.elements[0]].parent);
  EXPECT_EQ(doc.elements[1].value(), 3u);
  EXPECT_EQ(local_name(doc, doc.elements[1]), "html");
  const auto kids = children(doc, DOCUMENT_ROOT);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0], FRAGMENT_ROOT);
  EXPECT_FALSE(doc[FRAGMENT_ROOT].first_child);
  EXPECT_EQ(local_name(doc, kids[1]), "p");
  EXPECT_EQ(doc[kids[1]].parent, DOCUMENT_ROOT);
  EXPECT_TRUE(doc[kids[2]].data.is<NodeData::Text>());
  EXPECT_TRUE(doc[kids[3]].data.is<NodeData::Comment>());

  // Empty input still gets the fixed layout, so FRAGMENT_ROOT is there even when no content
  // follows it.
  const Document empty = parse_fragment("", 0);
  EXPECT_EQ(children(empty, DOCUMENT_ROOT), std::vector<NodeId>{FRAGMENT_ROOT});
}

TEST(DocumentSink, FragmentStartsInBody) {
  // No html/head/body wrapping, and table parts outside a table are dropped
  // as in a body.
  const Document doc = parse_fragment("<title>t</title><td>x</td><style>a{}</style>", 8);
  // The empty name is the context element. No td appears, and the title and style are created
  // without a head.
  EXPECT_EQ(names(doc, doc.elements), (std::vector<std::string>{"", "html", "title", "style"}));
  EXPECT_EQ(doc.styles.size(), 1u);
}

// Calls the sink directly with a comment node, to reach the checks that guard the element-only
// operations.
TEST(DocumentSink, InvariantMessages) {
  DocumentSink sink(4);
  const NodeId comment = sink.create_comment("c");
  try {
    (void)sink.elem_name(comment);
    ADD_FAILURE() << "elem_name accepted a comment";
  } catch (const InternalError& e) {
    // The comparison is case-sensitive, and the two messages differ in their first letter: "Not"
    // here, "not" below. Changing either text breaks this test.
    EXPECT_STREQ(e.what(), "Not an element");
  }
  try {
    // The attribute list is empty, so the node kind is checked even when there is nothing to add.
    sink.add_attrs_if_missing(comment, {});
    ADD_FAILURE() << "add_attrs_if_missing accepted a comment";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "not an element");
  }
}

}  // namespace
}  // namespace morvane::html
