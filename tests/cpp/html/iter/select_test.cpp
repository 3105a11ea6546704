// Selection over hand-built documents: which elements each accepted
// selector form matches, the dialect's edge cases, the iterator's order and
// specificity, and selectors that would take forever with naive
// backtracking.

#include "html/iter/select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/internal_error.h"
#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "html/iter/doc_builder.h"

namespace morvane::html {
namespace {

using testing::build_document;
using testing::ids_of;

// The ids of the matched elements, or "ERROR" when the selector does not parse.
std::string matched(const Document& doc, std::string_view selector) {
  // New caches for each call, so nothing kept from one selector or document can colour the next
  // result. They are declared before the selection, and are therefore destroyed after it.
  SelectorCaches caches(doc);
  auto s = select(doc, selector, caches);
  // A selector that does not parse gives a word no test document uses as an id, so it cannot be
  // mistaken for the empty string of a selector that parses and matches nothing.
  if (!s) return "ERROR";
  std::vector<NodeId> out;
  while (auto e = s->next()) out.push_back(e->node_id());
  // The ids are joined in the order the iterator handed them out, so a plain string comparison
  // also checks order and repeats. A matched element without an id shows as "?" instead of
  // vanishing.
  return ids_of(doc, out);
}

// One row of a table test. The ids must be written in the order of the document's element list,
// whatever the order of the selectors in a comma list: "div p span, #l4" expects "l4 s1".
struct Case {
  const char* html;
  const char* selector;
  const char* ids;  // "" none, "ERROR" syntax error
};

// Builds a document for each row, so rows cannot affect one another, and uses EXPECT so that one
// failing row does not hide the later ones.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Document doc = build_document(c.html);
    EXPECT_EQ(matched(doc, c.selector), c.ids) << "selector «" << c.selector << "» on " << c.html;
  }
}

// The body's element children are u, p1, d1, p3 in that order, while p2 and s1 sit deeper, under
// d1. The text, the comment and the space among the list items are there to be skipped by sibling
// and position counting. Many expected ids below depend on this order, so an element added here
// changes several tests.
constexpr const char* kList =
    "<html id=h><body id=b>"
    "<ul id=u>text<!--c--><li id=l1 class=x></li> <li id=l2></li><li id=l3 class='x y'></li>"
    "<li id=l4></li><li id=l5 class=y></li></ul>"
    "<p id=p1></p><div id=d1><p id=p2><span id=s1></span></p></div><p id=p3>t</p>"
    "</body></html>";

// Covers combinators, compounds, lists and :not() by hand-written results. For example, ".x ~ .y"
// gives l3, which follows l1, and l5, which follows both l1 and l3; ".x + li" gives only l2 and
// l4, the items directly after those two.
TEST(Select, CombinatorsAndSimpleSelectors) {
  // In the backtracking rows the nearest candidate is a dead end. For ".x > div span" the div
  // nearest to s is d2, whose parent d1 has no class x, so the search must climb to d1. For ".a +
  // b ~ c" the nearest b is b2, which follows x, and only the earlier b1 follows .a.
  run_cases({
      {kList, "li", "l1 l2 l3 l4 l5"},
      {kList, "LI", "l1 l2 l3 l4 l5"},
      {kList, "*", "h b u l1 l2 l3 l4 l5 p1 d1 p2 s1 p3"},
      {kList, "#l2", "l2"},
      {kList, ".x", "l1 l3"},
      {kList, ".x.y", "l3"},
      {kList, "li.y", "l3 l5"},
      {kList, "body p", "p1 p2 p3"},
      {kList, "body > p", "p1 p3"},
      {kList, "div span", "s1"},
      {kList, "div > span", ""},
      {kList, "li + li", "l2 l3 l4 l5"},
      {kList, ".x + li", "l2 l4"},
      {kList, ".x ~ .y", "l3 l5"},
      {kList, "ul ~ p", "p1 p3"},
      {kList, "ul + p", "p1"},
      {kList, "html li:nth-child(2) ~ li", "l3 l4 l5"},
      {kList, "p, li.x", "l1 l3 p1 p2 p3"},
      {kList, "div p span, #l4", "l4 s1"},
      {kList, "li:not(.x)", "l2 l4 l5"},
      {kList, "li:not(.x, .y)", "l2 l4"},
      {kList, "*:not(li):not(p)", "h b u d1 s1"},
      {kList, ":not(ul) > li", ""},
      {kList, "p:not(div p)", "p1 p3"},
      {kList, "li:not(:not(.y))", "l3 l5"},
      {kList, "ul  >  li#l1", "l1"},
      {kList, "li/**/.x", "l1 l3"},
      // The end of the text closes open blocks.
      {kList, "li:not(.x", "l2 l4 l5"},
      {kList, "li[class", "l1 l3 l5"},
      {kList, "li:nth-child(2", "l2"},
      {kList, "#nothing", ""},
      // Backtracking that must go on past a failing nearer candidate.
      {"<div class=x><div id=d1><div id=d2><span id=s></span></div></div></div>", ".x > div span", "s"},
      {"<div class=x><div id=d1><div id=d2><span id=s></span></div></div></div>", ".x > div > span", ""},
      {"<r><a class=a></a><b id=b1></b><x></x><b id=b2></b><c id=c></c></r>", ".a + b ~ c", "c"},
      {"<r><a class=a></a><b id=b1></b><x></x><b id=b2></b><c id=c></c></r>", ".a + x ~ c", ""},
      {"<div><p class=a></p><b><c id=c1></c></b></div><div><b><c id=c2></c></b></div>", ".a ~ b c", "c1"},
      {"<div class=k><p></p><div><b><c id=c1></c></b></div></div>", ".k > p + div c", "c1"},
      {kList, "unknowntag", ""},
  });
}

// Positions count element siblings under one parent, so each parent starts afresh:
// "p:first-of-type" gives p1 in the body and also p2 inside d1. The of-type forms count only
// siblings of the same name, which makes p3 the second p although it is the body's fourth element.
TEST(Select, PositionalPseudoClasses) {
  // Formulas keep the positions reached with n = 0, 1, 2 and so on. "3n - 1" gives -1, 2, 5, hence
  // l2 and l5; "-n+2" gives 2, 1, 0, hence l1 and l2. In the fragment rows the p comes second,
  // after the empty html element, so "p:first-child" finds nothing even though the p counts as a
  // root.
  run_cases({
      // Text and comments before the first li do not count.
      {kList, "li:first-child", "l1"},
      {kList, "li:last-child", "l5"},
      {kList, "li:only-child", ""},
      {kList, "span:only-child", "s1"},
      {kList, "p:first-of-type", "p1 p2"},
      {kList, "p:last-of-type", "p2 p3"},
      {kList, "p:only-of-type", "p2"},
      {kList, "li:nth-child(odd)", "l1 l3 l5"},
      {kList, "li:NTH-CHILD(2n+1)", "l1 l3 l5"},
      {kList, "li:nth-child(even)", "l2 l4"},
      {kList, "li:nth-child(2)", "l2"},
      {kList, "li:nth-child(-n+2)", "l1 l2"},
      {kList, "li:nth-child(n+4)", "l4 l5"},
      {kList, "li:nth-child(0)", ""},
      {kList, "li:nth-last-child(1)", "l5"},
      {kList, "li:nth-last-child(-n+2)", "l4 l5"},
      {kList, "p:nth-of-type(2)", "p3"},
      {kList, "p:nth-last-of-type(-n+2)", "p1 p2 p3"},
      {kList, "body > *:nth-last-of-type(1)", "u d1 p3"},
      {kList, "li:nth-child( 3n - 1 )", "l2 l5"},
      {kList, "li:nth-child(2 of .x)", "ERROR"},
      {kList, "li:nth-child()", "ERROR"},
      {kList, "li:nth-child(foo)", "ERROR"},
      // Fragment: the empty html element precedes the top-level elements,
      // which are all roots.
      {"<html id=h></html><p id=a></p><div id=b></div>", ":root", "h a b"},
      {"<html id=h></html><p id=a></p><div id=b></div>", "p:first-child", ""},
      {"<html id=h></html><p id=a></p><div id=b></div>", ":scope", "h a b"},
      {kList, ":root", "h"},
      {kList, ":scope > body", "b"},
  });
}

// A comment leaves an element empty, but a single space of text does not. A link needs an href,
// which may be an empty string, on an HTML a, area or link element; the SVG a with an href is left
// out.
TEST(Select, EmptyAndLinks) {
  // Pseudo-classes for user or form state parse but match nothing, even on an input with the
  // checked attribute. Their negation therefore holds for each element tested: "a:not(:hover)"
  // gives both a and b. :host(div) behaves in the same way.
  run_cases({
      {"<p id=a></p><p id=b><!-- note --></p><p id=c> </p><p id=d><br/></p><p id=e>x</p>", "p:empty", "a b"},
      {"<a id=a href=''></a><area id=b href=x/><link id=c href=x/><a id=d></a><a id=e name=x></a>"
       "<svg:a id=f href=x></svg:a>",
       ":link", "a b c"},
      {"<a id=a href=''></a><a id=d></a>", "a:any-link", "a"},
      {"<a id=a href=x></a>", "a:visited", ""},
      {"<a id=a href=x></a><a id=b></a>", "a:not(:hover)", "a b"},
      {"<a id=a href=x></a>", "a:HOVER", ""},
      {"<input id=a checked/>", "input:checked", ""},
      {"<button id=a disabled></button>", "button:disabled", ""},
      {"<input id=a/>", ":active, :focus, :enabled, :indeterminate", ""},
      {"<div id=a></div>", ":host(div)", ""},
      {"<div id=a></div>", "div:not(:host(div))", "a"},
  });
}

// Separates three questions of case: attribute names, attribute values, and class or id values.
// Each has its own rule, and the first two also depend on whether the element is HTML or SVG.
TEST(Select, AttributesAndCase) {
  // Inputs a and b differ only in the case of their values, so a row's result shows directly
  // whether the comparison ignored case. Input c has neither attribute and must stay out of the
  // presence tests.
  constexpr const char* kInputs =
      "<input id=a type=text name=x/><input id=b type=TEXT name=X/><input id=c/>"
      "<p id=d data-x=a lang=en-US class='a b'></p><p id=e class='' title='one two'></p>";
  // The value of type is compared without case on HTML elements, unless the selector adds the s
  // flag or writes the name as |type; name and data-x values keep their case unless i is given. An
  // empty operand to ^= matches nothing. "[viewBox]" finds the SVG element by the name as written
  // and the HTML one by its lower-case form, whereas "[viewbox]" finds only the HTML one.
  run_cases({
      {kInputs, "[type]", "a b"},
      {kInputs, "input[type=TEXT]", "a b"},
      {kInputs, "input[type=\"TEXT\"]", "a b"},
      {kInputs, "input[type=TEXT s]", "b"},
      {kInputs, "input[type=text S]", "a"},
      {kInputs, "input[|type=TEXT]", "b"},
      {kInputs, "input[name=\"X\"]", "b"},
      {kInputs, "input[name=x i]", "a b"},
      {kInputs, "input[name=x I]", "a b"},
      {kInputs, "[data-x=A]", ""},
      {kInputs, "[data-x=A i]", "d"},
      {kInputs, "[DATA-X]", "d"},
      {kInputs, "[lang|=en]", "d"},
      {kInputs, "[lang|=EN]", "d"},
      {kInputs, "[lang^=en]", "d"},
      {kInputs, "[lang$=US]", "d"},
      {kInputs, "[lang*=n-U]", "d"},
      {kInputs, "[lang^='']", ""},
      {kInputs, "[title~=two]", "e"},
      {kInputs, "[title~='one two']", ""},
      {kInputs, "[class~=\"b\"]", "d"},
      {kInputs, "[class^=\"a\"]", "d"},
      {kInputs, "[class]", "d e"},
      {kInputs, "[class='']", "e"},
      {kInputs, "[*|class=a]", ""},
      {kInputs, "[*|class='a b']", "d"},
      // Classes and ids are case-sensitive whatever the document.
      {"<p id=a class=foo></p>", ".Foo", ""},
      {"<p id=x></p>", "#X", ""},
      {"<p id='a b'></p>", "#a", ""},
      {"<p id=a class='a b'></p><p id=b class=b></p><p id=c class=ab></p><p id=d class=a-b></p>", ".b", "a b"},
      {"<p id=a class=' x '></p>", ".x", "a"},
      // SVG: names compare as written; xlink:href only through *|.
      {"<svg:svg id=s><svg:rect id=r/><svg:foreignObject id=f></svg:foreignObject></svg:svg>", "rect", "r"},
      {"<svg:svg id=s><svg:rect id=r/></svg:svg>", "*|rect", "r"},
      {"<svg:svg id=s><svg:rect id=r/></svg:svg>", "|rect", ""},
      {"<svg:svg id=s><svg:rect id=r/></svg:svg>", "|*", ""},
      {"<svg:svg id=s><svg:foreignObject id=f></svg:foreignObject></svg:svg>", "foreignObject", "f"},
      {"<svg:svg id=s><svg:foreignObject id=f></svg:foreignObject></svg:svg>", "foreignobject", ""},
      {"<svg:svg id=s><svg:a id=l xlink:href=x></svg:a></svg:svg><a id=h href=y></a>", "[href]", "h"},
      {"<svg:svg id=s><svg:a id=l xlink:href=x></svg:a></svg:svg><a id=h href=y></a>", "[*|href]", "l h"},
      {"<svg:svg id=s viewBox='0 0 1 1'></svg:svg><div id=d viewbox=x></div>", "[viewBox]", "s d"},
      {"<svg:svg id=s viewBox='0 0 1 1'></svg:svg><div id=d viewbox=x></div>", "[viewbox]", "d"},
      // The case-insensitive attribute list applies to HTML elements only.
      {"<svg:svg id=s type=TEXT></svg:svg><p id=p type=TEXT></p>", "[type=text]", "p"},
      {"<svg:svg id=s type=TEXT></svg:svg>", "*|*[type=text i]", "s"},
  });
}

// Selectors that must fail as a whole. Being cut off by the end of the text is not enough:
// "li[class" is accepted in an earlier test, but "[x=" still lacks its value. The last entry nests
// :not() far deeper than the two levels accepted elsewhere, so it pins a limit on depth.
TEST(Select, RejectedSyntax) {
  // The content hardly matters, since each row looks only at whether parsing fails.
  const Document doc = build_document("<p id=a></p>");
  for (const char* selector :
       {"", " ", "p::first-line", "p:first-line", "p:before", "p:AFTER", "p:first-letter", "::selection",
        ":is(h1)", ":where(h1)", "div:has(p)", ":host", ":lang(en)", ":dir(ltr)", ":target", ":focus-within",
        ":focus-visible", ":placeholder-shown", ":read-only", "svg|rect", "[xlink|href]", "&.x", ".x &", "&",
        "p,", ",p", "> p", "p >", "p > > p", "#1a", ". x", "p: first-child", ":not()", ":not(::before)",
        "[x=]", "[x=1]", "[x=a b]", "[x=a i s]", "[x y]", "[*=x]", "p|", "[]", " .y)", "p)", "[x=",
        "p{", ":nth-child(n of p)", ":host()", ":first-child()", ":hover()", "@media", "p !", "#",
        ":not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not("
        ":not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(:not(p))))))))))))))))))))))))))))))))"}) {
    // Comparing with "ERROR" and not with the empty string matters here, because a selector
    // wrongly accepted would often match nothing in this small document.
    EXPECT_EQ(matched(doc, selector), "ERROR") << "selector «" << selector << "»";
  }
}

// Checks the packed number: a type adds 1, a class, attribute or pseudo-class 1024, an id 1048576.
// Thus "#a .b p" is 1048576 + 1024 + 1 = 1049601.
TEST(Select, Specificity) {
  const Document doc = build_document("<p id=a></p>");
  struct S {
    const char* selector;
    css::Specificity value;
  };
  // :not() counts as its most specific argument: in ":not(p, #a.b, .c)" that is #a.b, 1048576 +
  // 1024 = 1049600. :host(div.x) adds its own 1024 to the 1025 of its argument. For a list the
  // number is that of the first selector, not the highest, so "p, #a" gives 1.
  for (const S& s : std::vector<S>{
           {"p", 1},
           {"*", 0},
           {"*|*", 0},
           {"|p", 1},
           {"a:link", 1025},
           {"#a .b p", 1049601},
           {":not(#a)", 1048576},
           {"li:nth-child(2)", 1025},
           {":not(p, #a.b, .c)", 1049600},
           {":not(p):not(.c)", 1025},
           {":host(div.x)", 2049},
           {"[x], :root, :empty", 1024},
           {":hover:visited:checked", 3072},
           {"p, #a", 1},
       }) {
    SelectorCaches caches(doc);
    auto sel = select(doc, s.selector, caches);
    // ASSERT, because the next line dereferences the result, which holds no selection if the
    // selector failed to parse.
    ASSERT_TRUE(sel) << s.selector;
    EXPECT_EQ(sel->specificity(), s.value) << "selector «" << s.selector << "»";
  }
  // Each count is capped at 1023.
  std::string many;
  // 1100 classes overrun a count that goes up to 1023. Added up without the cap they would make
  // 1100 * 1024 = 1126400, more than the 1048576 of one id, and class selectors would outrank an
  // id.
  for (int i = 0; i < 1100; ++i) many += ".c";
  SelectorCaches caches(doc);
  auto capped = select(doc, many, caches);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->specificity(), css::pack_specificity(0, 1023, 0));
}

// Pins three things: results follow the element list and not the tree, an element matched by
// several selectors comes out once, and the specificity on offer is the first selector's.
TEST(Select, IteratorOrderAndSpecificity) {
  // Creation order, not tree order: the element made last is linked first.
  Document doc = build_document("<div id=outer><p id=a></p></div>");
  // push_element creates the node without linking it into the tree or listing it in doc.elements;
  // both steps follow separately.
  const NodeId late = doc.push_element(QualifiedName{atoms::empty, atoms::ns_html, atoms::p},
                                       std::vector{Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::id}, "late"}},
                                       false);
  // Puts the new p before a in the tree, while the list will have it after a. The two orders now
  // disagree, so the expected "a late" can only come from the list.
  doc.insert_before(doc.elements[1], late);
  doc.elements.push_back(late);
  EXPECT_EQ(matched(doc, "p"), "a late");
  // A second selector yields an element once, with the first's specificity.
  EXPECT_EQ(matched(doc, "#a, p, #late"), "a late");
  SelectorCaches caches(doc);
  auto s = select(doc, "#zzz, p", caches);
  ASSERT_TRUE(s);
  // Read before any element is asked for. The value belongs to "#zzz", which matches nothing here,
  // and not to the p that would supply the results.
  EXPECT_EQ(s->specificity(), css::pack_specificity(1, 0, 0));
  EXPECT_EQ(matched(build_document(""), "*"), "");
  // Unattached elements are tested from their links alone.
  Document loose = build_document("<p id=a></p>");
  // This p is listed below but has no parent and no siblings, so matching must cope with missing
  // links in each direction.
  const NodeId orphan = loose.push_element(QualifiedName{atoms::empty, atoms::ns_html, atoms::p},
                                          std::vector{Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::id}, "o"}},
                                          false);
  loose.elements.push_back(orphan);
  EXPECT_EQ(matched(loose, "p"), "a o");
  // A root must sit directly under the document node. The orphan has no parent at all, so it does
  // not qualify, although it still counts as a first child and as the last of its type in the next
  // check.
  EXPECT_EQ(matched(loose, ":root"), "a");
  EXPECT_EQ(matched(loose, "p:first-child:nth-last-of-type(1)"), "a o");
}

TEST(Select, NonElementIdInElementListIsAnInternalError) {
  // The first selection indexes every listed node, so the broken list is
  // reported before any element is handed out, whatever the selector.
  Document doc = build_document("<p id=a></p>text");
  // The text was the last node built, so its index is the node count less one. The list now holds
  // the p followed by a node that is not an element.
  doc.elements.push_back(NodeId::new_(doc.nodes.size() - 1));  // the text node
  // "p" could be answered from the first, valid entry and "#nothing" matches no element, yet both
  // must report the broken list.
  for (const char* selector : {"p", "#nothing"}) {
    // Caches of its own for each selector, so that the second selection has to index the list
    // again and cannot lean on what the first one left behind.
    SelectorCaches caches(doc);
    try {
      (void)select(doc, selector, caches);
      // Reached only if select() returned normally. FAIL also leaves the test, so the second
      // selector is not tried after that.
      FAIL() << "no error for «" << selector << "»";
    } catch (const InternalError& e) {
      // The whole message is compared, so rewording it in the code means changing it here too.
      EXPECT_STREQ(e.what(), "internal error: entered unreachable code: Element ids always point to element nodes");
    }
  }
}

// No time is measured: a return to exponential search shows up as a test that does not finish. The
// selectors that fail matter most, since a match may be found on the first try while a failure has
// to rule out the alternatives.
TEST(Select, NoExponentialBacktracking) {
  // 1,000 nested divs with a p at the bottom: naive backtracking over
  // `div div ... p` would try every choice of ancestors.
  std::string deep;
  // The divs nest without siblings, so the p has 1,000 div ancestors. Choosing eight of them in
  // order can be done in more than 10^19 ways.
  for (int i = 0; i < 1000; ++i) deep += "<div>";
  deep += "<p id=p></p>";
  for (int i = 0; i < 1000; ++i) deep += "</div>";
  const Document tree = build_document(deep);
  EXPECT_EQ(matched(tree, "div div div div div div div div p"), "p");
  // Seven divs can be placed in a huge number of ways, but none has a span above it. The matcher
  // must conclude this without trying the placements one by one.
  EXPECT_EQ(matched(tree, "span div div div div div div div p"), "");
  EXPECT_EQ(matched(tree, "div div div div div div div div > span p"), "");

  std::string wide = "<section>";
  // The same trap sideways: 10,000 b siblings stand before e, so two "~ b" steps already allow
  // about 50 million pairs.
  for (int i = 0; i < 10000; ++i) wide += "<b></b>";
  wide += "<e id=e></e></section>";
  const Document siblings = build_document(wide);
  EXPECT_EQ(matched(siblings, "a ~ b ~ c ~ d"), "");
  EXPECT_EQ(matched(siblings, "a ~ b ~ b ~ e"), "");
  EXPECT_EQ(matched(siblings, "b ~ b ~ b ~ e"), "e");
  // The b at position 9999 is followed by the last b, number 10000, which directly precedes e.
  // Counting from the end by type ignores e, so that b is number 1. Positions must be found
  // without recounting the siblings for each candidate, or this row turns slow.
  EXPECT_EQ(matched(siblings, "section > b:nth-child(9999) ~ b:nth-last-of-type(1) + e"), "e");
}

// The elements the plain matcher accepts, element by element, with no
// index: what select() must hand out whatever it skips.
std::string matched_by_matcher(const Document& doc, std::string_view selector) {
  // Starts from the text again instead of taking anything from select(), so the two answers share
  // no selection state.
  auto parsed = css::parse_selector_list(selector);
  if (!parsed) return "ERROR";
  // The parser sees only the text, so the names in the list are resolved against the document
  // here, before the matcher is built on it.
  resolve_selector_names(*parsed, doc);
  SelectorCaches caches(doc);
  css::SelectorMatcher<Element, SelectorCaches> matcher(*parsed, caches);
  std::vector<NodeId> out;
  // Walks the same list that select() draws its subjects from, which makes the order comparable
  // and keeps unlisted elements out of the results.
  for (const NodeId id : doc.elements) {
    // Dereferenced without a test, so each listed id must belong to an element. The document with
    // a text node in its list must not be passed here.
    const Element element = *as_element(doc, id);
    for (const css::ComplexSelector& s : parsed->selectors()) {
      if (matcher.matches(s, element)) {
        out.push_back(id);
        // One accepting selector is enough; going on would list an element again for each further
        // selector of the list that matches it.
        break;
      }
    }
  }
  return ids_of(doc, out);
}

// Each selector selects on `doc` what the plain matcher accepts.
void expect_as_plain_matcher(const Document& doc, std::initializer_list<const char*> selectors) {
  for (const char* selector : selectors)
    EXPECT_EQ(matched(doc, selector), matched_by_matcher(doc, selector)) << "selector «" << selector << "»";
}

// The risk is skipping too much. A name absent from the document rules out ".nothere li", but
// inside :not() the same absence makes "li:not(.nothere)" match all five items, and in a list it
// rules out only its own member.
TEST(Select, SkippingWhatCannotMatchKeepsTheResults) {
  // Names, classes, ids and attributes that no element carries, in the
  // subject, further left, inside :not() (where being absent makes it
  // match), and beside selectors that do match.
  struct Rejection {
    const char* selector;
    const char* ids;
  };
  // The later rows use names that do exist, but not where the selector needs them: "ul#l1" fails
  // because l1 is an li. "LI#L1" fails on the id, which keeps its case, while "Li#l1" matches
  // because HTML element names do not.
  const std::vector<Rejection> cases = {
      {".nothere", ""},
      {"#nothere", ""},
      {"nothere", ""},
      {"[nothere]", ""},
      {"[nothere=x]", ""},
      {"li.nothere", ""},
      {".nothere li", ""},
      {"#nothere > li", ""},
      {"nothere ~ p", ""},
      {"[nothere] + li", ""},
      {"li:hover", ""},
      {"li:hover ~ li", ""},
      {":host(li) li", ""},
      {"li:not(.nothere)", "l1 l2 l3 l4 l5"},
      {"li:not(#nothere)", "l1 l2 l3 l4 l5"},
      {"p:not(nothere)", "p1 p2 p3"},
      {"p:not([nothere])", "p1 p2 p3"},
      {"p:not(:hover)", "p1 p2 p3"},
      {":not(.nothere) > span", "s1"},
      {"li:not(li.nothere):not(:not(.x))", "l1 l3"},
      {".nothere, #l2", "l2"},
      {"#l2, .nothere", "l2"},
      {"nothere, [nothere], li.y", "l3 l5"},
      // Present only further left or only on another element.
      {".x .y", ""},
      {"li.x.y", "l3"},
      {"li.x.z", ""},
      {"#l1.y", ""},
      {"#l3.y", "l3"},
      {"ul#l1", ""},
      {"[class] ~ .y", "l3 l5"},
      {"[CLASS=x]", "l1"},
      {"LI#L1", ""},
      {"Li#l1", "l1"},
      {"a:link", ""},
      {"|li", ""},
  };
  const Document doc = build_document(kList);
  for (const Rejection& c : cases) {
    EXPECT_EQ(matched(doc, c.selector), c.ids) << "selector «" << c.selector << "»";
    // Both sides are held to the written ids, so a mistake they share still fails, and a mistake
    // in one of them shows which it is.
    EXPECT_EQ(matched_by_matcher(doc, c.selector), c.ids) << "selector «" << c.selector << "» (matcher)";
  }
}

TEST(Select, AgreesWithThePlainMatcher) {
  // Many class names (the per-element bloom bits saturate), foreign
  // elements, mixed-case attribute names, links and an element that the
  // list never names but parent links reach.
  std::string many = "<div id=root class='";
  // Classes k0 to k79 all go on the root div. ".k80" in the list below is therefore the first
  // number that nobody carries, while ".k77" and ".k79" do exist.
  for (int i = 0; i < 80; ++i) many += " k" + std::to_string(i);
  many += "'><p id=p class='k3 k77 solo'>t</p><p id=q class=k5></p><a id=a href=x class=k3></a><a id=b></a>"
          "<svg:svg id=s viewBox='0 0 1 1'><svg:a id=sa xlink:href=y></svg:a><svg:rect id=r/></svg:svg>"
          "<div id=d viewbox=z DATA-Q=1></div></div>";
  // Not const, as the links are changed below. The list order is root, p, q, a, b, s, sa, r, d,
  // and the numeric positions used further down depend on it.
  Document doc = build_document(many);
  // An element reachable only through links: the parent of #p, not listed.
  const NodeId hidden = doc.push_element(
      QualifiedName{atoms::empty, atoms::ns_html, doc.atoms().intern("hidden")},
      std::vector{Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::id}, "hid"},
                  Attribute{QualifiedName{atoms::empty, atoms::empty, doc.atoms().intern("data-only")}, "v"}},
      false);
  const NodeId root_div = doc.elements.front();
  doc.append(root_div, hidden);
  const NodeId q = doc.elements[2];
  // Moves q from the root div to the hidden element. Its parent now carries a name, an id and an
  // attribute found on no listed element, so "hidden > p" fails if absence is judged from the list
  // alone.
  doc.append(hidden, q);
  // An unlisted element that is only ever a sibling, between two listed ones.
  const NodeId ghost = doc.push_element(QualifiedName{atoms::empty, atoms::ns_html, doc.atoms().intern("ghost")},
                                        std::vector{Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::class_},
                                                              "k5 gh"}},
                                        false);
  // Goes directly before a, so the root's children begin p, ghost, a. "p + a" must no longer
  // match, while "ghost + a" and ".gh + a" must.
  doc.insert_before(doc.elements[3], ghost);

  // Compared with the matcher because these cases mix so many rules; the few results that depend
  // on unlisted elements are also spelled out afterwards.
  expect_as_plain_matcher(
      doc,
      {"*", ".k3", ".k77", ".k80", ".solo", "div .k5", "p.k3.k77", "p.k3.k78", ".k0.k79 > p", "#p", "#P", "#hid > p",
       "hidden > p", "hidden p", "[data-only] > p", "[data-only] > #q", ":not(hidden) > p", "p:not(.k5)", "a:link",
       "a:any-link", ":not(:link)", "[href]", "[*|href]", "svg|a", "*|a", "a", "rect", "RECT", "svg rect",
       "[viewBox]", "[viewbox]", "[VIEWBOX]", "[data-q]", "[DATA-Q]", "[data-q=1]", "|rect", "*|*", ":root",
       ":root > *", "p:first-child", "p:nth-of-type(2)", "p:only-of-type", ":empty", "div, .k5, #nothere",
       "#nothere, .nothere", ".k3:not(a)", "div :not(.k3)", "[class~=k5]", "[class^=k3]", "[*|class]",
       // A universal compound left of a combinator has no components.
       "* p", "* > p", "*|* .k5", "* *", "p, * a",
       // Around the unlisted sibling.
       "ghost + a", "ghost ~ *", ".gh + *", ".k5 + a", ":not(ghost) + a", "a:first-of-type", "p:last-of-type",
       "p + a", "hidden ~ a", "#hid + ghost"});
  EXPECT_EQ(matched(doc, "hidden > p"), "q");
  EXPECT_EQ(matched(doc, "#hid > p"), "q");
  EXPECT_EQ(matched(doc, "[data-only] > p"), "q");
  EXPECT_EQ(matched(doc, "hidden"), "");  // not in the list, so never a subject
  // ghost itself cannot be a result, being unlisted, but its class still decides what its next
  // sibling matches.
  EXPECT_EQ(matched(doc, ".gh + a"), "a");
}

// Each way an ancestor's subtree can lie is present: x cells inside the x row, x cells with no
// children, and an x element at the very end of the list.
TEST(Select, SubjectsBelowRareAncestors) {
  // Many cells and few elements of class x or id r: these selectors walk
  // only the subtrees of those, nested, empty and last ones included.
  std::string html = "<table id=t><tbody>";
  for (int row = 0; row < 16; ++row) {
    // Row 3 is the only row with an id or a class, so "#r" and "tr.x" stand for this one subtree
    // among sixteen.
    html += row == 3 ? "<tr id=r class=x>" : "<tr>";
    for (int cell = 0; cell < 6; ++cell) {
      // Appended piece by piece: g++ 12 warns falsely on "x" + std::string.
      html.append("<td id=c").append(std::to_string(row * 10 + cell));
      // Counting cells through the whole table, numbers 0, 11, 22 and so on up to 88 get the
      // class, nine of 96. Number 22 is row 3, cell 4, which puts an x cell inside the x row.
      html.append((row * 6 + cell) % 11 == 0 ? " class=x" : "").append(cell % 2 ? " align=l>" : ">");
      // Only the fifth cell of each row has content, so the other cells are subtrees of a single
      // element.
      if (cell == 4) {
        html.append(row == 5 ? "<p class=x>" : "<p>").append("<span id=s").append(std::to_string(row));
        html.append("></span></p>");
      }
      html += "</td>";
    }
    html += "</tr>";
  }
  // The last element has the class and no children, so its subtree ends exactly where the list
  // does, and "#last *" must be empty.
  html += "</tbody></table><p id=last class=x></p>";
  const Document doc = build_document(html);
  expect_as_plain_matcher(doc, {".x td", ".x > td", ".x [align]", ".x *", ".x .x", ".x .x span", "#r td",
                                "#r > td:first-child", "table .x span", ".x p span", "tr.x td", ".x + tr td",
                                ".x ~ tr td", ".x td, #r td", "tbody > .x > td", ".x :not(td)", ".nothere td",
                                "#last *", "table.x td span", "td.x.y", "tr > td.x", "[align]", "td[align=l]",
                                "[align] span", "[id] > p", "td[align] > p", ".x [align] span", "[ALIGN=L i] p",
                                "[class] td", "[class~=x]", "p[align]", "[nothere] td", "[align] [align]",
                                "[id=r] td", "[id=r] > td", "td[id=c31]", "[class=x] td", "td[class~=x]",
                                "[class='x y']", "[class~='x y'] td", "[class=X]", "[class=x i] td", "[*|class=x] td",
                                "[class=''] td", "[ID=r] td", "#r *", "#r span", ".x > *", ".y td", "#r + tr td"});
  EXPECT_EQ(matched(doc, "#r > td:first-child"), "c30");
  // Three spans for three reasons: s3 lies in the x row, s5 in the x paragraph of row 5, and s14
  // in cell 88, which has the class because 14 * 6 + 4 is a multiple of 11.
  EXPECT_EQ(matched(doc, ".x span"), "s3 s5 s14");
  // Only s3 has two x ancestors, the row and its cell c34, so a subtree nested inside another must
  // neither be lost nor give the span twice.
  EXPECT_EQ(matched(doc, ".x .x span"), "s3");
}

TEST(Select, ElementsMovedBelowLaterOnes) {
  // The parser may move an element under one created after it: its parent
  // comes later in the list, and its ancestors' filter is built once the
  // parent's is.
  Document doc = build_document(
      "<div id=d class=k><p id=p class=n><span id=s class=t><i id=i></i></span></p><b id=b class=m></b>"
      "<u id=u></u></div>");
  // The ids are taken from the list, which runs d, p, s, i, b, u and is not reordered by the
  // moves.
  const NodeId p = doc.elements[1];
  const NodeId b = doc.elements[4];
  const NodeId u = doc.elements[5];
  doc.append(b, p);
  // After both moves the tree is d > u > b > p > s > i. The parent of p stands at position 4 and
  // the parent of b at position 5, so one pass down the list meets p before either ancestor.
  doc.append(u, b);
  expect_as_plain_matcher(doc, {".m p", ".m span", ".m i", "b > p span", ".k .m .t", "div > u > b > p > span", "#b i",
                                "u .n", "#u > .m", ".n > *", ".k *", "b ~ *", "u span i", ".t i", "#d > u", "#u p i"});
  // s comes before b in the list although b is now its ancestor. Whatever is gathered about
  // ancestors must follow the parent links and cannot assume that a parent was handled earlier.
  EXPECT_EQ(matched(doc, ".m .t"), "s");
  EXPECT_EQ(matched(doc, "u > b > p"), "p");
}

// A step that recursed once per compound, in parsing, matching or releasing the selector, would go
// 50,001 calls deep here.
TEST(Select, LongSelectorsDoNotGrowTheStack) {
  std::string long_selector;
  for (int i = 0; i < 50000; ++i) long_selector += "p ";
  long_selector += "p";
  // The builder closes nothing by itself, so the second p really is a child of the first. Two
  // levels cannot satisfy 50,001 compounds, hence the empty result, while "p p" shows that the
  // nesting is there.
  const Document doc = build_document("<p id=a><p id=b></p></p>");
  EXPECT_EQ(matched(doc, long_selector), "");
  EXPECT_EQ(matched(doc, "p p"), "b");
}

}  // namespace
}  // namespace morvane::html
