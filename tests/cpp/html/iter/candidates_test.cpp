// The element index's subtree ranges and the candidates narrowed to them,
// against the same questions answered from the parent links.

#include "html/iter/candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/iter/doc_builder.h"
#include "html/iter/element_index.h"

namespace morvane::html {
namespace {

using testing::build_document;

// Whether the element at `ancestor` is a strict ancestor of the one at
// `position`, through element parents.
bool is_below(const Document& doc, std::uint32_t position, std::uint32_t ancestor) {
  const NodeId target = doc.elements[ancestor];
  for (OptionalNodeId up = doc[doc.elements[position]].parent; up && doc[*up].data.element(); up = doc[*up].parent) {
    if (*up == target) return true;
  }
  return false;
}

std::string join(const std::vector<std::uint32_t>& positions) {
  std::string out;
  for (const std::uint32_t p : positions) {
    if (!out.empty()) out += ' ';
    out += std::to_string(p);
  }
  return out;
}

// Nested tables with a rare class at several depths: on an element with no
// children, on one inside another, on the last element.
std::string nested_tables() {
  std::string html = "<table id=t class=x><tbody>";
  for (int row = 0; row < 6; ++row) {
    html += row == 2 ? "<tr class=x>" : "<tr>";
    for (int cell = 0; cell < 4; ++cell) {
      html += (row + cell) % 5 == 0 ? "<td class='x y' align=c>" : "<td align=l>";
      if (cell == 1) html += "<table><tbody><tr><td class=x><span></span></td><td></td></tr></tbody></table>";
      html += "</td>";
    }
    html += "</tr>";
  }
  return html + "</tbody></table><p class=y></p><td class=x></td>";
}

TEST(ElementIndex, SubtreeEndsFollowTheParentLinks) {
  for (const std::string& html :
       {nested_tables(), std::string("<p></p>"), std::string("<a><b><c></c></b></a><d></d>")}) {
    const Document doc = build_document(html);
    const ElementIndex index(doc);
    ASSERT_TRUE(index.subtrees_are_ranges()) << html;
    for (std::uint32_t p = 0; p < doc.elements.size(); ++p) {
      std::uint32_t end = p + 1;
      while (end < doc.elements.size() && is_below(doc, end, p)) ++end;
      EXPECT_EQ(index.subtree_end(p), end) << "position " << p << " of " << html;
      for (std::uint32_t later = end; later < doc.elements.size(); ++later)
        EXPECT_FALSE(is_below(doc, later, p)) << "position " << later << " below " << p << " in " << html;
    }
  }
}

TEST(ElementIndex, ElementsOutOfTreeOrderHaveNoRanges) {
  // The first paragraph moved under the later div: listed before its new
  // parent's earlier sibling.
  Document moved = build_document("<div id=a><p id=p></p></div><div id=b></div>");
  moved.detach(moved.elements[1]);
  moved.append(moved.elements[2], moved.elements[1]);
  EXPECT_FALSE(ElementIndex(moved).subtrees_are_ranges());

  // An element whose parent is not listed.
  Document unlisted = build_document("<div><p></p></div>");
  const NodeId hidden = unlisted.push_element(QualifiedName{atoms::empty, atoms::ns_html, atoms::span}, {}, false);
  unlisted.append(unlisted.elements[0], hidden);
  const NodeId p = unlisted.elements[1];
  unlisted.detach(p);
  unlisted.append(hidden, p);
  EXPECT_FALSE(ElementIndex(unlisted).subtrees_are_ranges());
}

TEST(ElementIndex, AttributeListsHoldEveryElementCarryingTheName) {
  // Any namespace or prefix, the class attribute (kept apart from the
  // others) included, and an element carrying a name twice listed once.
  const Document doc = build_document(
      "<p id=a class=x align=c></p><svg:svg id=s xlink:href=u href=v></svg:svg><p id=b></p><td align=l></td>");
  const ElementIndex index(doc);
  struct Case {
    const char* name;
    std::string positions;
  };
  for (const Case& c : std::vector<Case>{
           {"id", "0 1 2"}, {"class", "0"}, {"align", "0 3"}, {"href", "1"}, {"nothere", ""}}) {
    std::vector<std::uint32_t> got;
    if (const auto atom = doc.atoms().find(c.name)) {
      const auto list = index.with_attribute(*atom);
      got.assign(list.begin(), list.end());
    }
    EXPECT_EQ(join(got), c.positions) << "[" << c.name << "]";
  }
}

TEST(Candidates, NarrowedToSubtreesIsTheListFilteredByAncestry) {
  const Document doc = build_document(nested_tables());
  const ElementIndex index(doc);
  ASSERT_TRUE(index.subtrees_are_ranges());
  const auto x = index.with_class("x", base::hash_text("x"));
  const auto y = index.with_class("y", base::hash_text("y"));
  const auto td = index.with_local_name(atoms::td);
  const auto span = index.with_local_name(atoms::span);
  ASSERT_FALSE(x.empty());
  struct Case {
    const char* name;
    ElementIndex::Positions list;
    bool list_is_all;
    ElementIndex::Positions ancestors;
  };
  for (const Case& c : std::vector<Case>{{"td below .x", td, false, x},
                                          {"all below .x", index.all(), true, x},
                                          {"span below .x", span, false, x},
                                          {".x below .x", x, false, x},
                                          {"td below .y", td, false, y},
                                          {"all below .y", index.all(), true, y},
                                          {"td below nothing", td, false, {}}}) {
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t p : c.list) {
      for (const std::uint32_t a : c.ancestors) {
        if (is_below(doc, p, a)) {
          expected.push_back(p);
          break;
        }
      }
    }
    Candidates candidates(c.list, c.list_is_all, c.ancestors, index);
    std::vector<std::uint32_t> got;
    for (std::uint32_t p = candidates.peek(); p != Candidates::kDone; p = candidates.peek()) {
      got.push_back(p);
      candidates.pop();
    }
    EXPECT_EQ(join(got), join(expected)) << c.name;
  }
}

}  // namespace
}  // namespace morvane::html
