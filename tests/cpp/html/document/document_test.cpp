#include "html/document/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace morvane::html {
namespace {

// Creates a node without linking it anywhere; the tests place it with append or insert_before.
// Link handling doesn't depend on the node's kind here, so text nodes serve as parents too.
NodeId text(Document& doc, const char* t) { return doc.push_node(NodeData{doc.make_text(t)}); }

// Follows the forward links by way of children() and returns plain numbers, which compare and
// print easily in a failure.
std::vector<std::size_t> child_ids(const Document& doc, NodeId parent) {
  std::vector<std::size_t> ids;
  for (NodeId c : doc.children(parent)) ids.push_back(c.value());
  return ids;
}

// Checks the doubly linked child list of `parent` against `expected`.
void expect_children(const Document& doc, NodeId parent, const std::vector<std::size_t>& expected) {
  EXPECT_EQ(child_ids(doc, parent), expected);
  std::vector<std::size_t> backwards;
  // Walks from the last child through previous_sibling, the opposite way to child_ids. A change
  // that updates just one direction of the links makes the two lists differ.
  for (OptionalNodeId c = doc[parent].last_child; c; c = doc[*c].previous_sibling) {
    // Inserting at the front turns the backward walk into document order, so the same expected
    // list serves both checks.
    backwards.insert(backwards.begin(), c.value().value());
    EXPECT_EQ(doc[*c].parent, parent);
  }
  EXPECT_EQ(backwards, expected);
}

TEST(NodeId, ZeroIsRejected) {
  EXPECT_THROW(
      {
        try {
          (void)NodeId::new_(0);
        } catch (const InternalError& e) {
          // The message is checked inside the block and the exception thrown again, because
          // EXPECT_THROW itself looks at nothing but the type.
          EXPECT_STREQ(e.what(), "Value is zero");
          throw;
        }
      },
      InternalError);
  EXPECT_EQ(NodeId::new_(7).value(), 7u);
  EXPECT_EQ(DOCUMENT_ROOT.value(), 1u);
  // An optional id has to be as small as an id, so "no node" must fit into the same bytes. Zero is
  // free for that because new_ rejects it.
  static_assert(sizeof(OptionalNodeId) == sizeof(NodeId));
}

TEST(Document, NewDocumentHoldsPlaceholderAndRoot) {
  Document doc = Document::with_capacity(10);
  // Slot 0 is a placeholder, so that an id can be used directly as an index, and slot 1 is the
  // root. The first node pushed therefore gets id 2.
  ASSERT_EQ(doc.nodes.size(), 2u);
  EXPECT_TRUE(doc.nodes[0].data.is<NodeData::Document>());
  EXPECT_TRUE(doc.nodes[1].data.is<NodeData::Document>());
  // The ten nodes asked for come on top of the two already there, hence 12; the elements list has
  // no such extra entries.
  EXPECT_GE(doc.nodes.capacity(), 12u);
  EXPECT_GE(doc.elements.capacity(), 10u);
  EXPECT_EQ(text(doc, "a").value(), 2u);
  EXPECT_EQ(text(doc, "b").value(), 3u);
  // A huge requested capacity is capped, not fatal.
  Document big = Document::with_capacity(4294967295u);
  EXPECT_EQ(big.nodes.size(), 2u);
}

TEST(Document, AppendMovesNodeBetweenParents) {
  Document doc = Document::with_capacity(0);
  NodeId p = text(doc, "p"), q = text(doc, "q");
  NodeId a = text(doc, "a"), b = text(doc, "b"), c = text(doc, "c");
  doc.append(p, a);
  EXPECT_EQ(doc[p].first_child, a);
  EXPECT_EQ(doc[p].last_child, a);
  doc.append(p, b);
  doc.append(p, c);
  // The node b still sits between a and c under p. Appending it elsewhere has to unlink it first,
  // which joins a and c directly.
  doc.append(q, b);
  expect_children(doc, p, {a.value(), c.value()});
  expect_children(doc, q, {b.value()});
}

TEST(Document, InsertBeforeFirstChildAndWithoutParent) {
  Document doc = Document::with_capacity(0);
  NodeId p = text(doc, "p"), a = text(doc, "a"), b = text(doc, "b");
  doc.append(p, a);
  // Inserting before the first child also has to move the parent's first_child to the new node,
  // which the forward walk would otherwise miss.
  doc.insert_before(a, b);
  expect_children(doc, p, {b.value(), a.value()});
  // A sibling without a parent still gets the node as previous sibling.
  NodeId lone = text(doc, "x"), other = text(doc, "y");
  // With no parent to update, just the two sibling links are set, and the inserted node stays
  // without a parent as well.
  doc.insert_before(lone, other);
  EXPECT_EQ(doc[lone].previous_sibling, other);
  EXPECT_EQ(doc[other].next_sibling, lone);
  EXPECT_FALSE(doc[other].parent);
}

TEST(Document, DetachKeepsSubtreeAndLinksNeighbours) {
  Document doc = Document::with_capacity(0);
  NodeId p = text(doc, "p"), a = text(doc, "a"), b = text(doc, "b"), c = text(doc, "c"), d = text(doc, "d");
  doc.append(p, a);
  doc.append(p, b);
  doc.append(p, c);
  doc.append(b, d);
  // Takes out a middle child that has a child of its own: a and c become neighbours, while d stays
  // linked under b.
  doc.detach(b);
  expect_children(doc, p, {a.value(), c.value()});
  EXPECT_FALSE(doc[b].parent);
  expect_children(doc, b, {d.value()});
  // After this c is the sole child, so detaching it next has to clear both first_child and
  // last_child of p.
  doc.detach(a);
  doc.detach(c);
  EXPECT_FALSE(doc[p].first_child);
  EXPECT_FALSE(doc[p].last_child);
  doc.detach(c);  // no parent, no siblings: nothing changes
}

TEST(Document, ReparentChildrenMovesAllInOrder) {
  Document doc = Document::with_capacity(0);
  NodeId from = text(doc, "f"), to = text(doc, "t"), x = text(doc, "x");
  NodeId a = text(doc, "a"), b = text(doc, "b"), c = text(doc, "c");
  doc.append(to, x);
  doc.append(from, a);
  doc.append(from, b);
  doc.append(from, c);
  // The target already has a child, so the moved ones must follow x and the link between x and a
  // must be set both ways.
  doc.reparent_children(from, to);
  expect_children(doc, to, {x.value(), a.value(), b.value(), c.value()});
  expect_children(doc, from, {});
  // The source is empty by now. The call must leave the target's list as it is, including its last
  // child.
  doc.reparent_children(from, to);
  expect_children(doc, to, {x.value(), a.value(), b.value(), c.value()});
}

TEST(Document, ChildrenSurvivesDetachingEachChild) {
  Document doc = Document::with_capacity(0);
  NodeId p = text(doc, "p"), q = text(doc, "q");
  std::vector<std::size_t> ids;
  for (const char* t : {"a", "b", "c"}) {
    NodeId n = text(doc, t);
    doc.append(p, n);
    ids.push_back(n.value());
  }
  std::vector<std::size_t> seen;
  for (NodeId c : doc.children(p)) {
    seen.push_back(c.value());
    // Appending to q rewrites the sibling links of c in the middle of the loop. The walk still
    // reaches all three nodes, so children() must take the next link before it hands out the
    // current node.
    doc.append(q, c);
  }
  EXPECT_EQ(seen, ids);
  expect_children(doc, q, ids);
}

// Gives each test its own document and builds attributes and elements against it. Atoms for names
// outside the fixed set belong to that document's table, so they must come from the same doc that
// stores the element.
class ElementDataTest : public ::testing::Test {
 protected:
  // The defaults describe an ordinary attribute without namespace or prefix; the tests on
  // namespaced attributes pass their own.
  Attribute attr(const char* local, const char* value, Atom ns = atoms::empty, Atom prefix = atoms::empty) {
    return Attribute{QualifiedName{prefix, ns, doc.atoms().intern(local)}, std::string_view(value)};
  }
  QualifiedName html(const char* local) { return {atoms::empty, atoms::ns_html, doc.atoms().intern(local)}; }
  // Returns a reference into the document. The tests finish with one result before they push the
  // next element, so they don't rely on it staying valid while the document grows.
  const ElementData& element(std::vector<Attribute> attrs, const char* name = "p") {
    return *doc[doc.push_element(html(name), attrs, false)].data.element();
  }
  // Lists local names in stored order, which shows how removing the class attribute rearranges the
  // rest.
  std::vector<std::string> names(const ElementData& e) {
    std::vector<std::string> out;
    for (const auto& a : doc.attributes(e)) out.emplace_back(doc.atoms().text(a.name.local));
    return out;
  }
  Document doc = Document::with_capacity(0);
};

TEST_F(ElementDataTest, ClassIsSwapRemoved) {
  const ElementData& e = element({attr("id", "i"), attr("class", "b c"), attr("title", "t"), attr("lang", "en")});
  // The class is held apart from the other attributes. Taking it out of slot 1 moves the last
  // attribute, lang, into that slot, so the order becomes id, lang, title.
  EXPECT_EQ(names(e), (std::vector<std::string>{"id", "lang", "title"}));
  const ClassValue* class_value = doc.class_value(e);
  ASSERT_NE(class_value, nullptr);
  EXPECT_FALSE(class_value->is_single());
  EXPECT_EQ(class_value->value(), "b c");
  EXPECT_EQ(class_value->bloom(), class_bloom_bits("b") | class_bloom_bits("c"));

  // With the class in last place there is nothing to move into its slot, and removal just shortens
  // the list.
  const ElementData& last = element({attr("id", "i"), attr("class", "x")});
  EXPECT_EQ(names(last), (std::vector<std::string>{"id"}));
}

TEST_F(ElementDataTest, ClassValueKinds) {
  struct Case {
    const char* value;
    bool single;
    std::uint64_t bloom;
  };
  // A value counts as single when it is one name and nothing else: " x" has the same bloom bits as
  // "x" but isn't single. Tab, line feed, carriage return and form feed separate names like a
  // space. Blank values have no names, so their bloom is 0.
  const Case cases[] = {
      {"x", true, class_bloom_bits("x")},
      {" x", false, class_bloom_bits("x")},
      {"", false, 0},
      {"   ", false, 0},
      {"a\tb\nc\rd\fe", false,
       class_bloom_bits("a") | class_bloom_bits("b") | class_bloom_bits("c") | class_bloom_bits("d") |
           class_bloom_bits("e")},
      {"a a", false, class_bloom_bits("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ClassValue* class_value = doc.class_value(element({attr("class", c.value)}));
    ASSERT_NE(class_value, nullptr);
    EXPECT_EQ(class_value->value(), c.value);
    EXPECT_EQ(class_value->is_single(), c.single);
    EXPECT_EQ(class_value->bloom(), c.bloom);
  }
  // No class attribute gives a null pointer, unlike an empty one, which gives a value with no
  // names.
  EXPECT_EQ(doc.class_value(element({attr("id", "x")})), nullptr);
}

TEST_F(ElementDataTest, SecondClassInOtherNamespaceStays) {
  const ElementData& e = element({attr("class", "a"), attr("class", "b", atoms::ns_xlink, atoms::xlink)});
  EXPECT_EQ(doc.class_value(e)->value(), "a");
  // The class without a namespace moves out into the class value; the xlink one stays behind as an
  // ordinary attribute.
  ASSERT_EQ(doc.attributes(e).size(), 1u);
  EXPECT_EQ(doc.attributes(e)[0].value, "b");
}

TEST_F(ElementDataTest, AttributeLookupIgnoresNamespacedAndClass) {
  const ElementData& e =
      element({attr("href", "x", atoms::ns_xlink, atoms::xlink), attr("class", "c"), attr("href", "plain")}, "a");
  // The namespaced href comes first in the list, so the lookup has to pass over it and go on to
  // the plain one.
  EXPECT_EQ(doc.attribute(e, atoms::href), "plain");
  EXPECT_FALSE(doc.attribute(e, atoms::class_));
  const ElementData& only_namespaced = element({attr("href", "x", atoms::ns_xlink)}, "a");
  EXPECT_FALSE(doc.attribute(only_namespaced, atoms::href));
}

// Attributes added to an element later move its attributes to the end of
// the flat array; an element created like it keeps the old ones.
TEST_F(ElementDataTest, AddedAttributesLeaveCopiesAlone) {
  const NodeId body = doc.push_element(html("body"), std::vector{attr("id", "a"), attr("lang", "x")}, false);
  const NodeId copy = doc.push_element_copy(*doc[body].data.element());
  const NodeId next = doc.push_element(html("p"), std::vector{attr("title", "t")}, false);
  // The existing id keeps "a" and dir is added. The element had no class yet, so the first one
  // given, "c", is taken and "d" is ignored.
  doc.add_missing_attributes(*doc[body].data.element(),
                             std::vector{attr("id", "b"), attr("dir", "rtl"), attr("class", "c"), attr("class", "d")});
  // Fetched again after the change instead of reusing an earlier reference.
  const ElementData& added = *doc[body].data.element();
  EXPECT_EQ(names(added), (std::vector<std::string>{"id", "lang", "dir"}));
  EXPECT_EQ(doc.attribute(added, atoms::id), "a");
  ASSERT_NE(doc.class_value(added), nullptr);
  EXPECT_EQ(doc.class_value(added)->value(), "c");
  EXPECT_EQ(names(*doc[copy].data.element()), (std::vector<std::string>{"id", "lang"}));
  EXPECT_EQ(doc.class_value(*doc[copy].data.element()), nullptr);
  EXPECT_EQ(names(*doc[next].data.element()), (std::vector<std::string>{"title"}));
  // A class value the element already has stays.
  doc.add_missing_attributes(*doc[body].data.element(), std::vector{attr("class", "e")});
  EXPECT_EQ(doc.class_value(*doc[body].data.element())->value(), "c");
}

TEST_F(ElementDataTest, StyleTextsAndHrefs) {
  // Hides the fixture's helper of the same name: this one returns the node id, which the lists
  // below need, and enters the element in doc.elements.
  auto element = [&](const char* name, std::vector<Attribute> attrs) {
    NodeId id = doc.push_element(html(name), attrs, false);
    doc.elements.push_back(id);
    return id;
  };
  NodeId empty_style = element("style", {});
  NodeId style = element("style", {});
  doc.append(style, text(doc, "p{}"));
  // The lists are filled by hand. The style without a text child yields no text and the link
  // without href yields no entry, while a repeated href is reported twice.
  doc.styles = {empty_style, style};
  NodeId l1 = element("link", {attr("href", "b.css")});
  NodeId l2 = element("link", {});
  NodeId l3 = element("link", {attr("href", "b.css")});
  doc.linked_stylesheets = {l1, l2, l3};

  std::vector<std::string_view> texts;
  for (auto t : doc.style_texts()) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string_view>{"p{}"}));
  std::vector<std::string_view> hrefs;
  for (auto h : doc.linked_stylesheet_hrefs()) hrefs.push_back(h);
  EXPECT_EQ(hrefs, (std::vector<std::string_view>{"b.css", "b.css"}));
}

// Texts that are pieces of the input stay views of it; everything else is
// copied into the document, which keeps it valid when it moves.
TEST(DocumentText, PiecesOfTheInputAreViews) {
  const std::string input = "<p>abc</p>def";
  Document doc = Document::with_capacity(0);
  doc.set_input(input);
  const std::string_view abc = std::string_view(input).substr(3, 3);
  EXPECT_EQ(doc.keep(abc).data(), abc.data());
  const std::string outside = "abc";
  // The characters equal a piece of the input, but they lie elsewhere in memory. What decides
  // between a view and a copy is the address, not the content.
  const TextView copy = doc.keep(outside);
  EXPECT_NE(copy.data(), outside.data());
  EXPECT_EQ(copy, "abc");

  // Pieces that follow each other in the input join the view; any other
  // piece moves the text into the document.
  NodeData::Text text = doc.make_text(std::string_view(input).substr(3, 1));
  // The text covers offset 3 of the input and this piece covers 4 and 5, so the view can simply
  // grow to "abc" without copying.
  doc.append_text(text, std::string_view(input).substr(4, 2));
  EXPECT_EQ(text.text.data(), abc.data());
  EXPECT_EQ(text.text, "abc");
  // The view ends at offset 6 and this piece starts at 10, past the closing tag, so one view can't
  // cover both.
  doc.append_text(text, std::string_view(input).substr(10, 3));
  EXPECT_FALSE(doc.in_input(text.text));
  EXPECT_EQ(text.text, "abcdef");

  Document moved = std::move(doc);
  EXPECT_EQ(text.text, "abcdef");
  EXPECT_EQ(copy, "abc");
  // The document takes ownership of this string. It is short enough for common libraries to store
  // inside the string object itself, so the text must be held where moving the document doesn't
  // move it.
  const std::string_view owned = moved.adopt_input(std::string("x\ny"));
  Document again = std::move(moved);
  EXPECT_EQ(owned, "x\ny");
  EXPECT_TRUE(again.in_input(owned));
}

// Text that keeps growing while other text is stored after it moves with
// room to spare: the store grows with the text, not with its square.
TEST(DocumentText, RepeatedAppendsStayLinear) {
  Document doc = Document::with_capacity(0);
  NodeData::Text a = doc.make_text("a");
  NodeData::Text b = doc.make_text("b");
  constexpr std::size_t kAppends = 20000;
  // Taking turns means that the other text has been stored since the last append, so neither can
  // simply grow at the end of the store.
  for (std::size_t i = 0; i < kAppends; ++i) {
    doc.append_text(a, "xy");
    doc.append_text(b, "z");
  }
  EXPECT_EQ(a.text.size(), 1 + 2 * kAppends);
  EXPECT_EQ(b.text.size(), 1 + kAppends);
  EXPECT_EQ(std::string_view(a.text).substr(0, 5), "axyxy");
  // The two texts end at 40001 and 20001 bytes, which allows a store of 480016. Copying the first
  // text to an exact fit on each append would use about 400 million bytes.
  EXPECT_LE(doc.text_capacity(), 8 * (a.text.size() + b.text.size()));
}

TEST(DocumentText, DoctypeAndProcessingInstructionParts) {
  Document doc = Document::with_capacity(0);
  const NodeData::Doctype doctype = doc.make_doctype("html", "-//W3C//DTD", "about:legacy");
  EXPECT_EQ(doctype.name(), "html");
  EXPECT_EQ(doctype.public_id(), "-//W3C//DTD");
  EXPECT_EQ(doctype.system_id(), "about:legacy");
  // Empty parts have to read back as empty, without taking in characters of a neighbouring part.
  const NodeData::Doctype bare = doc.make_doctype("", "", "");
  EXPECT_EQ(bare.name(), "");
  EXPECT_EQ(bare.system_id(), "");
  const NodeData::ProcessingInstruction pi = doc.make_processing_instruction("xml", "version=1");
  EXPECT_EQ(pi.target(), "xml");
  EXPECT_EQ(pi.data(), "version=1");
}

TEST(AtomTable, StaticAndDynamicNamesCompareByIdentity) {
  AtomTable table;
  EXPECT_EQ(table.intern("div"), atoms::div);
  EXPECT_EQ(table.intern(""), atoms::empty);
  Atom custom = table.intern("my-widget");
  EXPECT_EQ(table.intern("my-widget"), custom);
  EXPECT_EQ(table.text(custom), "my-widget");
  EXPECT_EQ(table.text(atoms::foreignObject), "foreignObject");
  // Unlike intern, find doesn't create an atom for a name it doesn't know.
  EXPECT_FALSE(table.find("never-seen"));
  EXPECT_EQ(table.find("my-widget"), custom);
}

TEST(AtomTable, DynamicNamesKeepTheirTextsAsTheTableGrowsAndMoves) {
  // Enough names to fill several blocks, among them one longer than a block.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("x-name-" + std::to_string(i));
  names.push_back(std::string(1000, 'n'));
  // The empty name goes through the same checks, although intern maps it to a fixed atom and not
  // to a new one.
  names.push_back("");
  AtomTable table;
  std::vector<Atom> interned;
  for (const std::string& name : names) interned.push_back(table.intern(name));
  // Moving comes after all names are interned, so both directions, atom to text and text to atom,
  // have to work without the old table.
  const AtomTable moved = std::move(table);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(moved.text(interned[i]), names[i]) << "name: " << names[i];
    EXPECT_EQ(moved.find(names[i]), interned[i]) << "name: " << names[i];
  }
}

}  // namespace
}  // namespace morvane::html
