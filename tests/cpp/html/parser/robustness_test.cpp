// Deep nesting and huge values must parse without growing the call stack
// and without quadratic work (no timing assertions: a hang or a stack
// overflow is the failure).

#include <gtest/gtest.h>

#include <string>

#include "html/document/document.h"
#include "html/parser/parse.h"

namespace morvane::html {
namespace {

constexpr std::size_t kDepth = 100'000;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The length of the chain of first children below `id`, walked iteratively.
std::size_t first_child_depth(const Document& doc, NodeId id) {
  std::size_t depth = 0;
  for (OptionalNodeId c = doc[id].first_child; c; c = doc[*c].first_child) ++depth;
  return depth;
}

TEST(ParserRobustness, DeeplyNestedDivs) {
  const std::string html = repeat("<div>", kDepth) + "x";
  const Document doc = parse_document(html, 0);
  EXPECT_EQ(doc.elements.size(), kDepth + 3);
  // html > body > div^n > text (head is the first child of html).
  const NodeId body = doc.elements[2];
  EXPECT_EQ(first_child_depth(doc, body), kDepth + 1);
}

TEST(ParserRobustness, ManyUnclosedFormattingElements) {
  const std::string html = repeat("<b>", kDepth) + "x" + repeat("</b>", 10);
  const Document doc = parse_document(html, 0);
  EXPECT_EQ(doc.elements.size(), kDepth + 3);
  EXPECT_EQ(first_child_depth(doc, doc.elements[2]), kDepth + 1);
}

TEST(ParserRobustness, FormattingAcrossBlocks) {
  // Each </b> runs the adoption agency over a long run of open elements,
  // and each <p> reconstructs the formatting elements.
  const std::string html = repeat("<b><p>", 2'000) + repeat("<span>", 20'000) + "<div>x</b>" +
                           repeat("<i><div>y</i>", 2'000);
  const Document doc = parse_document(html, 0);
  EXPECT_GT(doc.elements.size(), 24'000u);
}

TEST(ParserRobustness, HugeAttributeValue) {
  const std::string value(std::size_t{1} << 20, 'v');
  const std::string html = "<div title=\"" + value + "\" class='" + value + "'>";
  const Document doc = parse_document(html, 0);
  const ElementData& div = *doc[doc.elements[3]].data.element();
  EXPECT_EQ(doc.attribute(div, atoms::title)->size(), value.size());
  EXPECT_EQ(doc.class_value(div)->value().size(), value.size());
}

TEST(ParserRobustness, DeepForeignContentAndTemplates) {
  const std::string svg_html = "<svg>" + repeat("<g>", kDepth) + "</x>";
  const Document svg = parse_document(svg_html, 0);
  EXPECT_EQ(svg.elements.size(), kDepth + 4);
  const std::string templates_html = repeat("<template>", kDepth);
  const Document templates = parse_document(templates_html, 0);
  EXPECT_EQ(templates.elements.size(), kDepth + 3);
}

// With no room reserved, every node creation may move the arena; the fragment
// set-up must not hold on to a reference into it (caught under ASan).
TEST(ParserRobustness, ZeroCapacityGrowsTheArena) {
  // Inputs of several sizes, so that the arena is full at different moments
  // (its initial room also depends on the input length).
  for (std::string_view html : {"", "x", "<p>x</p><td>y", "<svg><g/></svg>", "<p>twenty-four bytes..</p>",
                                "<p>an input of forty-seven bytes, give or take</p>"}) {
    SCOPED_TRACE(html);
    const Document fragment = parse_fragment(html, 0);
    EXPECT_GE(fragment.elements.size(), 2u);
    const Document svg = parse_fragment_with_context(html, 0, atoms::ns_svg, "svg");
    EXPECT_FALSE(svg.elements.empty());
    const Document doc = parse_document(html, 0);
    EXPECT_GE(doc.elements.size(), 3u);
  }
}

}  // namespace
}  // namespace morvane::html
