/*
 * Checks the exact bytes the serializer writes for documents assembled node by node. The first two
 * tests call the escaping functions and the element filter directly. The others create nodes
 * through Builder and compare the result of serialize with a literal or with a string built in the
 * test. Atoms, kept values and nodes belong to one Builder's document, so names and ids must be
 * used with the Builder they came from. Nodes come out in tree order, so the order of the building
 * calls is part of each expected string.
 */
#include "html/serializer/serializer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "html/serializer/element_filter.h"
#include "html/serializer/escape.h"
#include "inliner/style_map_builder.h"

namespace morvane::html {
namespace {

// Builds documents by hand, including shapes the HTML parser never makes.
class Builder {
 public:
  // The capacity is only a starting size: DeepNestingDoesNotRecurse puts more than 200,000 nodes
  // in such a document. The member is public because tests also push nodes, make doctypes and read
  // the node count directly.
  Document doc = Document::with_capacity(16);

  Atom atom(std::string_view text) { return doc.atoms().intern(text); }
  // The first part of the name is the empty atom here and in attr(). The prefixes expected in the
  // attribute test, such as xlink:, can therefore come only from the namespace.
  QualifiedName name(std::string_view local, Atom ns = atoms::ns_html) { return {atoms::empty, ns, atom(local)}; }
  // The value goes through doc.keep because the caller's string may be gone before the document is
  // written: one test passes strings that live for a single pass of its loop.
  Attribute attr(std::string_view local, std::string_view value, Atom ns = atoms::empty) {
    return Attribute{{atoms::empty, ns, atom(local)}, doc.keep(value)};
  }

  // Three steps make a complete element: create the node, link it under its parent, and list its
  // id in doc.elements. The parent must already exist, so trees are built from the top down, and
  // doc.elements ends up in creation order.
  NodeId element(NodeId parent, QualifiedName qname, std::vector<Attribute> attributes = {}, bool ignored = false) {
    const NodeId id = doc.push_element(qname, attributes, ignored);
    doc.append(parent, id);
    doc.elements.push_back(id);
    return id;
  }
  // Shorthand for HTML elements that are not ignored. Foreign or ignored ones need the overload
  // above, with a name from name().
  NodeId element(NodeId parent, std::string_view local, std::vector<Attribute> attributes = {}) {
    return element(parent, name(local), std::move(attributes));
  }
  // For nodes that are not elements: it links the node but leaves doc.elements alone, so an
  // element added this way would be missing from that list.
  NodeId add(NodeId parent, NodeData data) {
    const NodeId id = doc.push_node(std::move(data));
    doc.append(parent, id);
    return id;
  }
  NodeId text(NodeId parent, std::string_view t) { return add(parent, NodeData{doc.make_text(t)}); }

  // Leaves the tree in place, so one document can be written again under other options. The check
  // is EXPECT_TRUE because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns a string.
  std::string write(SerializeOptions options = {}, StyleMap styles = StyleMap()) {
    std::string out;
    auto done = serialize(doc, std::move(styles), options, out);
    EXPECT_TRUE(done.has_value());
    return out;
  }
};

// Both modes escape the ampersand and the no-break space. Angle brackets change only in text and
// double quotes only in attributes; apostrophes stay as they are in both.
TEST(Escape, TextAndAttributeModes) {
  struct Case {
    std::string input;
    std::string text;
    std::string attribute;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"plain text that is longer than one word", "plain text that is longer than one word",
       "plain text that is longer than one word"},
      {"a<b>&c\"d'e", "a&lt;b&gt;&amp;c\"d'e", "a<b>&amp;c&quot;d'e"},
      {"\xC2\xA0", "&nbsp;", "&nbsp;"},
      {"x\xC2\xA0y \xC2\xA9 \xC2", "x&nbsp;y \xC2\xA9 \xC2", "x&nbsp;y \xC2\xA9 \xC2"},  // only C2 A0
      {"\"\"\"", "\"\"\"", "&quot;&quot;&quot;"},  // the most growth
      {"&&&&&&&&&&", "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;",
       "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;"},
      {"0123456789abcdef<", "0123456789abcdef&lt;", "0123456789abcdef<"},
      {"0123456789abcdef\"x\xC2\xA0&", "0123456789abcdef\"x&nbsp;&amp;", "0123456789abcdef&quot;x&nbsp;&amp;"},
      {"\xE2\x82\xAC \"\xF0\x9F\x98\x80\"", "\xE2\x82\xAC \"\xF0\x9F\x98\x80\"",
       "\xE2\x82\xAC &quot;\xF0\x9F\x98\x80&quot;"},
  };
  for (const Case& c : cases) {
    // Starting from "[" shows that the functions append: one that cleared or overwrote its target
    // would lose the bracket.
    std::string text = "[";
    append_escaped_text(text, c.input);
    EXPECT_EQ(text, "[" + c.text) << "input: " << c.input;
    std::string attribute = "[";
    append_escaped_attribute(attribute, c.input);
    EXPECT_EQ(attribute, "[" + c.attribute) << "input: " << c.input;
    // The in-place writer of start tags agrees with the appending one and
    // stays within the room it is given.
    std::string written(c.input.size() * kMostAttributeGrowth, '?');
    // The returned pointer marks the end of what was written, so the difference is the length, and
    // the resize then cuts off the unused '?' filler. Three double quotes need 3 * 6 = 18 bytes,
    // so the growth factor has to be at least 6 for the buffer to hold them.
    const std::size_t size = write_escaped_attribute(written.data(), c.input) - written.data();
    written.resize(size);
    EXPECT_EQ(written, c.attribute) << "input: " << c.input;
  }
}

// The filter answers true for an element that is to be written. The table pairs each rule with
// near misses, such as a marker in capitals or a rel value with a second word, to pin down that
// the comparisons are exact.
TEST(ElementFilter, StyleLinkAndHtmlRules) {
  struct Case {
    const char* label;
    std::string local;
    Atom ns;
    std::vector<std::pair<std::string, std::string>> attributes;  // local name, value (empty ns)
    SerializeOptions options;
    bool written;
  };
  SerializeOptions keep_style;
  keep_style.keep_style_tags = true;
  SerializeOptions keep_link;
  keep_link.keep_link_tags = true;
  SerializeOptions fragment;
  fragment.mode = InputKind::Fragment;
  const std::vector<Case> cases = {
      {"style dropped", "style", atoms::ns_html, {}, {}, false},
      {"style kept by option", "style", atoms::ns_html, {}, keep_style, true},
      {"style kept by marker", "style", atoms::ns_html, {{"data-morvane", "keep"}}, {}, true},
      {"marker is case-sensitive", "style", atoms::ns_html, {{"data-morvane", "KEEP"}}, {}, false},
      {"first marker decides", "style", atoms::ns_html, {{"data-morvane", "x"}, {"data-morvane", "keep"}}, {}, false},
      {"ignore marker drops", "style", atoms::ns_html, {{"data-morvane", "ignore"}}, {}, false},
      {"svg style dropped", "style", atoms::ns_svg, {}, {}, false},
      {"stylesheet link dropped", "link", atoms::ns_html, {{"rel", "stylesheet"}}, {}, false},
      {"stylesheet link kept", "link", atoms::ns_html, {{"rel", "stylesheet"}}, keep_link, true},
      {"rel compares exactly", "link", atoms::ns_html, {{"rel", "Stylesheet"}}, {}, true},
      {"rel whole value", "link", atoms::ns_html, {{"rel", "stylesheet alternate"}}, {}, true},
      {"icon link", "link", atoms::ns_html, {{"rel", "icon"}}, {}, true},
      {"link without rel", "link", atoms::ns_html, {}, {}, true},
      {"html in document", "html", atoms::ns_html, {}, {}, true},
      {"html in fragment", "html", atoms::ns_html, {}, fragment, false},
      {"other element", "div", atoms::ns_html, {}, fragment, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own document, hence its own atom table. That is why the table holds names
    // as strings and interns them here, while the namespaces are fixed atoms.
    Builder b;
    std::vector<Attribute> attributes;
    for (const auto& [local, value] : c.attributes) attributes.push_back(b.attr(local, value));
    // The element is never appended to a parent: the filter is given the document, the element and
    // the options, and needs no place in the tree.
    const NodeId element = b.doc.push_element(b.name(c.local, c.ns), attributes, false);
    EXPECT_EQ(element_filter(b.doc, *b.doc[element].data.element(), c.options), c.written) << c.label;
  }
  // A marker in another namespace still counts.
  Builder b;
  const NodeId element =
      b.doc.push_element(b.name("style"), std::vector{b.attr("data-morvane", "keep", atoms::ns_xlink)}, false);
  EXPECT_TRUE(element_filter(b.doc, *b.doc[element].data.element(), {}));
}

// Only the text in p is escaped. Comment and processing instruction contents go out as they stand,
// and the instruction ends with ">" alone.
TEST(Serializer, NodeKinds) {
  Builder b;
  b.add(DOCUMENT_ROOT, NodeData{b.doc.make_doctype("html", "", "")});
  const NodeId html = b.element(DOCUMENT_ROOT, "html");
  b.add(html, NodeData{NodeData::Comment{"a -- b <&>"}});
  b.add(html, NodeData{b.doc.make_processing_instruction("xml-stylesheet", "href=\"a&b\"")});
  const NodeId p = b.element(html, "p");
  b.text(p, "1 < 2 & 3 > 0\xC2\xA0\"'");
  // Text directly inside these elements is written raw, since an HTML parser would not decode
  // references there. For noscript this holds when the parser runs with scripting on.
  for (const char* raw : {"script", "style", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"}) {
    b.text(b.element(html, raw), "<&>");
  }
  SerializeOptions keep;
  // Without this option the filter would drop the style element, and its raw text would go
  // untested.
  keep.keep_style_tags = true;
  EXPECT_EQ(b.write(keep),
            "<!DOCTYPE html><html><!--a -- b <&>--><?xml-stylesheet href=\"a&b\">"
            "<p>1 &lt; 2 &amp; 3 &gt; 0&nbsp;\"'</p>"
            "<script><&></script><style><&></style><xmp><&></xmp><iframe><&></iframe>"
            "<noembed><&></noembed><noframes><&></noframes><plaintext><&></plaintext>"
            "<noscript><&></noscript></html>");
}

// A public identifier brings the PUBLIC keyword, and SYSTEM appears only when the system
// identifier stands alone. Quotes are chosen for each identifier separately: a"b gets single
// quotes while c'd beside it gets double ones. An empty name still leaves the space after DOCTYPE.
TEST(Serializer, DoctypeIdentifiers) {
  struct Case {
    struct {
      const char* name;
      const char* public_id;
      const char* system_id;
    } doctype;
    std::string_view expected;
  };
  const Case cases[] = {
      {{"html", "", ""}, "<!DOCTYPE html>"},
      {{"html", "-//W3C//DTD XHTML 1.0 Transitional//EN", "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"},
       R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" )"
       R"("http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">)"},
      // Without its system identifier this one selects quirks mode: it must
      // not gain or lose anything.
      {{"html", "-//W3C//DTD HTML 4.01 Transitional//EN", ""},
       R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)"},
      {{"html", "", "about:legacy-compat"}, R"(<!DOCTYPE html SYSTEM "about:legacy-compat">)"},
      // An identifier that holds a double quote was single-quoted.
      {{"html", "a\"b", "c'd"}, R"(<!DOCTYPE html PUBLIC 'a"b' "c'd">)"},
      {{"html", "", "x\"y"}, R"(<!DOCTYPE html SYSTEM 'x"y'>)"},
      {{"", "", ""}, "<!DOCTYPE >"},
  };
  for (const Case& c : cases) {
    Builder b;
    b.add(DOCUMENT_ROOT, NodeData{b.doc.make_doctype(c.doctype.name, c.doctype.public_id, c.doctype.system_id)});
    EXPECT_EQ(b.write(), c.expected) << "public: " << c.doctype.public_id << "\nsystem: " << c.doctype.system_id;
  }
}

// Raw text and void handling depend on the namespace as well as the local name. In SVG, a>b inside
// style becomes a&gt;b, and br gets an end tag.
TEST(Serializer, ForeignElementsAreNeitherRawTextNorVoid) {
  Builder b;
  const NodeId svg = b.element(DOCUMENT_ROOT, b.name("svg", atoms::ns_svg));
  b.text(b.element(svg, b.name("style", atoms::ns_svg)), "a>b");
  b.element(svg, b.name("br", atoms::ns_svg));
  b.element(svg, b.name("path", atoms::ns_svg), {b.attr("d", "M0 0")});
  SerializeOptions keep;
  // The filter drops style in the SVG namespace too, so the option is needed here as well.
  keep.keep_style_tags = true;
  EXPECT_EQ(b.write(keep), "<svg><style>a&gt;b</style><br></br><path d=\"M0 0\"></path></svg>");
}

// The class attribute is given second but must come out first. In the xmlns namespace the local
// name xmlns is written bare and others get the xmlns: prefix. A namespace without a known prefix
// gives unknown_namespace:, even the HTML one.
TEST(Serializer, AttributesClassFirstPrefixesAndEscaping) {
  Builder b;
  b.element(DOCUMENT_ROOT, "p",
            {b.attr("id", "x"), b.attr("class", "a \"b\" & c"), b.attr("title", "t"), b.attr("lang", "en")});
  b.element(DOCUMENT_ROOT, "q", {b.attr("title", "\"&<>'\xC2\xA0")});
  b.element(DOCUMENT_ROOT, b.name("svg", atoms::ns_svg),
            {b.attr("xmlns", "http://www.w3.org/2000/svg", atoms::ns_xmlns),
             b.attr("xlink", "http://www.w3.org/1999/xlink", atoms::ns_xmlns),
             b.attr("href", "#a", atoms::ns_xlink), b.attr("lang", "en", atoms::ns_xml),
             b.attr("odd", "1", atoms::ns_html), b.attr("odder", "2", b.atom("urn:x"))});
  EXPECT_EQ(b.write(),
            "<p class=\"a &quot;b&quot; &amp; c\" id=\"x\" lang=\"en\" title=\"t\"></p>"
            "<q title=\"&quot;&amp;<>'&nbsp;\"></q>"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xlink:href=\"#a\" xml:lang=\"en\" unknown_namespace:odd=\"1\" unknown_namespace:odder=\"2\"></svg>");
}

TEST(Serializer, NamesAndValuesOfEveryShortLength) {
  // The start tag's pieces are copied by length class: 0, 1-3, 4-7, 8-16
  // and longer.
  Builder b;
  std::vector<Attribute> attributes;
  std::string expected = "<p";
  // Names run from 1 to 20 characters and values from 0 to 19, so every length class is reached,
  // including the empty value. For n = 3 the letters are d and D, which gives ndd="DD".
  for (std::size_t n = 1; n <= 20; ++n) {
    std::string name(n, static_cast<char>('a' + n % 26));
    name.front() = 'n';
    const std::string value(n - 1, static_cast<char>('A' + n % 26));
    attributes.push_back(b.attr(name, value));
    expected.append(" ").append(name).append("=\"").append(value).append("\"");
  }
  b.element(DOCUMENT_ROOT, "p", attributes);
  EXPECT_EQ(b.write(), expected + "></p>");
}

TEST(Serializer, VoidElementsHideTagsButNotTextInside) {
  Builder b;
  const NodeId body = b.element(DOCUMENT_ROOT, "body");
  for (const char* name : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                           "input", "keygen", "link", "meta", "param", "source", "track", "wbr"}) {
    b.element(body, name);
  }
  b.element(body, "p");
  // Only a hand-built document can put children under a void element.
  const NodeId br = b.element(body, "br", {b.attr("id", "v")});
  // Under the void br, the tags of span and script disappear along with the id, but the other
  // nodes are still written. The text a<b is escaped as usual, while <raw> stays raw because its
  // parent is script. No end tag follows for br.
  const NodeId span = b.element(br, "span", {b.attr("id", "hidden")});
  b.text(span, "a<b");
  b.add(span, NodeData{NodeData::Comment{"c"}});
  b.text(b.element(span, "script"), "<raw>");
  b.add(br, NodeData{b.doc.make_processing_instruction("t", "d")});
  EXPECT_EQ(b.write(),
            "<body><area><base><basefont><bgsound><br><col><embed><frame><hr><img><input><keygen><link>"
            "<meta><param><source><track><wbr><p></p>"
            "<br id=\"v\">a&lt;b<!--c--><raw><?t d></body>");
}

TEST(Serializer, FilteredElementsDropTheirSubtree) {
  Builder b;
  const NodeId html = b.element(DOCUMENT_ROOT, "html");
  // The text sits two levels below style, so it vanishes only if the whole subtree is skipped, not
  // just the direct children.
  b.text(b.element(b.element(html, "style"), "b"), "inside");
  b.element(html, "link", {b.attr("rel", "stylesheet"), b.attr("href", "a.css")});
  b.element(html, "link", {b.attr("rel", "icon")});
  // This sibling after html shows that writing resumes behind a dropped subtree. In fragment mode
  // html itself is dropped with the icon link inside it, and only this text is left.
  b.text(DOCUMENT_ROOT, "after");
  EXPECT_EQ(b.write(), "<html><link rel=\"icon\"></html>after");
  SerializeOptions fragment;
  fragment.mode = InputKind::Fragment;
  EXPECT_EQ(b.write(fragment), "after");
}

// The style map holds color: red for the ignored p, yet the expected tag has only the element's
// own style value. That value must still be escaped, or its double quotes would end the attribute
// early.
TEST(Serializer, IgnoredElementKeepsItsStyleAttributeEscaped) {
  Builder b;
  const NodeId p = b.element(DOCUMENT_ROOT, b.name("p"), {b.attr("style", "font-family: \"A&B\""),
                                                          b.attr("data-morvane", "ignore")},
                             true);
  const css::Declaration declarations[] = {{"color", "red"}};
  // The node count is read here, so p has to be in the document before the map builder is made.
  StyleMapBuilder styles(declarations, b.doc.nodes.size());
  // The first number is the index into declarations, here color: red; the second holds the
  // specificity together with the important flag, here neither.
  const StyleEntry entry{0, 0};
  styles.apply(p, styles.add_application(styles.add_winners(std::span(&entry, 1)), 1));
  EXPECT_EQ(b.write({}, std::move(styles).finish()),
            "<p style=\"font-family: &quot;A&amp;B&quot;\" data-morvane=\"ignore\"></p>");
}

// Calls serialize directly because write() starts from an empty string and could not show that
// earlier content survives.
TEST(Serializer, AppendsAfterExistingOutput) {
  Builder b;
  b.text(DOCUMENT_ROOT, "x");
  std::string out = "kept:";
  ASSERT_TRUE(serialize(b.doc, StyleMap(), {}, out).has_value());
  EXPECT_EQ(out, "kept:x");
}

TEST(Serializer, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 100000;
  Builder b;
  NodeId parent = DOCUMENT_ROOT;
  // Even levels are span and odd ones div, so the outermost element is a span and the innermost a
  // div. The end tags are expected in reverse, which a mix-up of open elements would break. A
  // serializer using one call frame per level could run out of stack at this depth.
  for (int i = 0; i < kDepth; ++i) parent = b.element(parent, i % 2 ? "div" : "span");
  b.text(parent, "<");
  // A dropped subtree just as deep is skipped without walking into it.
  NodeId dropped = b.element(DOCUMENT_ROOT, "style");
  for (int i = 0; i < kDepth; ++i) dropped = b.element(dropped, "div");
  const std::string out = b.write();
  std::string expected;
  for (int i = 0; i < kDepth; ++i) expected += i % 2 ? "<div>" : "<span>";
  expected += "&lt;";
  for (int i = kDepth - 1; i >= 0; --i) expected += i % 2 ? "</div>" : "</span>";
  // EXPECT_TRUE with the sizes keeps a failure readable: EXPECT_EQ would print both strings, and
  // the expected one alone has 1,200,004 characters.
  EXPECT_TRUE(out == expected) << "sizes " << out.size() << " vs " << expected.size();
}

}  // namespace
}  // namespace morvane::html
