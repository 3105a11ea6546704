#include "html/document/document.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane::html {
namespace {

NodeId text(Document& doc, const char* t) { return doc.push_node(NodeData{NodeData::Text{t}}); }

std::vector<std::size_t> child_ids(const Document& doc, NodeId parent) {
  std::vector<std::size_t> ids;
  for (NodeId c : doc.children(parent)) ids.push_back(c.value());
  return ids;
}

// Checks the doubly linked child list of `parent` against `expected`.
void expect_children(const Document& doc, NodeId parent, const std::vector<std::size_t>& expected) {
  EXPECT_EQ(child_ids(doc, parent), expected);
  std::vector<std::size_t> backwards;
  for (OptionalNodeId c = doc[parent].last_child; c; c = doc[*c].previous_sibling) {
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
          EXPECT_STREQ(e.what(), "Value is zero");
          throw;
        }
      },
      InternalError);
  EXPECT_EQ(NodeId::new_(7).value(), 7u);
  EXPECT_EQ(DOCUMENT_ROOT.value(), 1u);
  static_assert(sizeof(OptionalNodeId) == sizeof(NodeId));
}

TEST(Document, NewDocumentHoldsPlaceholderAndRoot) {
  Document doc = Document::with_capacity(10);
  ASSERT_EQ(doc.nodes.size(), 2u);
  EXPECT_TRUE(doc.nodes[0].data.is<NodeData::Document>());
  EXPECT_TRUE(doc.nodes[1].data.is<NodeData::Document>());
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
  doc.append(q, b);
  expect_children(doc, p, {a.value(), c.value()});
  expect_children(doc, q, {b.value()});
}

TEST(Document, InsertBeforeFirstChildAndWithoutParent) {
  Document doc = Document::with_capacity(0);
  NodeId p = text(doc, "p"), a = text(doc, "a"), b = text(doc, "b");
  doc.append(p, a);
  doc.insert_before(a, b);
  expect_children(doc, p, {b.value(), a.value()});
  // A sibling without a parent still gets the node as previous sibling.
  NodeId lone = text(doc, "x"), other = text(doc, "y");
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
  doc.detach(b);
  expect_children(doc, p, {a.value(), c.value()});
  EXPECT_FALSE(doc[b].parent);
  expect_children(doc, b, {d.value()});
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
  doc.reparent_children(from, to);
  expect_children(doc, to, {x.value(), a.value(), b.value(), c.value()});
  expect_children(doc, from, {});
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
    doc.append(q, c);
  }
  EXPECT_EQ(seen, ids);
  expect_children(doc, q, ids);
}

class ElementDataTest : public ::testing::Test {
 protected:
  Attribute attr(const char* local, std::string value, Atom ns = atoms::empty, Atom prefix = atoms::empty) {
    return Attribute{QualifiedName{prefix, ns, doc.atoms().intern(local)}, std::move(value)};
  }
  QualifiedName html(const char* local) { return {atoms::empty, atoms::ns_html, doc.atoms().intern(local)}; }
  std::vector<std::string> names(const ElementData& e) {
    std::vector<std::string> out;
    for (const auto& a : e.attributes) out.emplace_back(doc.atoms().text(a.name.local));
    return out;
  }
  Document doc = Document::with_capacity(0);
};

TEST_F(ElementDataTest, ClassIsSwapRemoved) {
  ElementData e = ElementData::new_(
      html("p"), {attr("id", "i"), attr("class", "b c"), attr("title", "t"), attr("lang", "en")}, false);
  EXPECT_EQ(names(e), (std::vector<std::string>{"id", "lang", "title"}));
  ASSERT_TRUE(e.class_);
  const auto* multiple = e.class_->multiple();
  ASSERT_NE(multiple, nullptr);
  EXPECT_EQ(multiple->value, "b c");
  EXPECT_EQ(multiple->bloom, class_bloom_bits("b") | class_bloom_bits("c"));

  ElementData last = ElementData::new_(html("p"), {attr("id", "i"), attr("class", "x")}, false);
  EXPECT_EQ(names(last), (std::vector<std::string>{"id"}));
}

TEST_F(ElementDataTest, ClassValueKinds) {
  struct Case {
    const char* value;
    bool single;
    std::uint64_t bloom;
  };
  const Case cases[] = {
      {"x", true, 0},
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
    ElementData e = ElementData::new_(html("p"), {attr("class", c.value)}, false);
    ASSERT_TRUE(e.class_);
    EXPECT_EQ(e.class_->value(), c.value);
    EXPECT_EQ(e.class_->multiple() == nullptr, c.single);
    if (!c.single) {
      EXPECT_EQ(e.class_->multiple()->bloom, c.bloom);
    }
  }
  EXPECT_FALSE(ElementData::new_(html("p"), {attr("id", "x")}, false).class_);
}

TEST_F(ElementDataTest, SecondClassInOtherNamespaceStays) {
  ElementData e =
      ElementData::new_(html("p"), {attr("class", "a"), attr("class", "b", atoms::ns_xlink, atoms::xlink)}, false);
  EXPECT_EQ(e.class_->value(), "a");
  ASSERT_EQ(e.attributes.size(), 1u);
  EXPECT_EQ(e.attributes[0].value, "b");
}

TEST_F(ElementDataTest, AttributeLookupIgnoresNamespacedAndClass) {
  ElementData e = ElementData::new_(
      html("a"), {attr("href", "x", atoms::ns_xlink, atoms::xlink), attr("class", "c"), attr("href", "plain")},
      false);
  EXPECT_EQ(e.attribute(atoms::href), "plain");
  EXPECT_FALSE(e.attribute(atoms::class_));
  ElementData only_namespaced = ElementData::new_(html("a"), {attr("href", "x", atoms::ns_xlink)}, false);
  EXPECT_FALSE(only_namespaced.attribute(atoms::href));
}

TEST_F(ElementDataTest, StyleTextsAndHrefs) {
  auto element = [&](const char* name, std::vector<Attribute> attrs) {
    NodeId id = doc.push_node(NodeData{ElementData::new_(html(name), std::move(attrs), false)});
    doc.elements.push_back(id);
    return id;
  };
  NodeId empty_style = element("style", {});
  NodeId style = element("style", {});
  doc.append(style, text(doc, "p{}"));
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

TEST(AtomTable, StaticAndDynamicNamesCompareByIdentity) {
  AtomTable table;
  EXPECT_EQ(table.intern("div"), atoms::div);
  EXPECT_EQ(table.intern(""), atoms::empty);
  Atom custom = table.intern("my-widget");
  EXPECT_EQ(table.intern("my-widget"), custom);
  EXPECT_EQ(table.text(custom), "my-widget");
  EXPECT_EQ(table.text(atoms::foreignObject), "foreignObject");
  EXPECT_FALSE(table.find("never-seen"));
  EXPECT_EQ(table.find("my-widget"), custom);
}

}  // namespace
}  // namespace morvane::html
