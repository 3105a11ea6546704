#include "html/document/written_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "html/parser/parse.h"
#include "html/serializer/serializer.h"

namespace morvane::html {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string written(const Document& document, WrittenNodes* nodes) {
  SerializeOptions options;
  options.written = nodes;
  std::string out;
  EXPECT_TRUE(serialize(document, StyleMap(), options, out).has_value());
  return out;
}

// Markup whose nodes the walk meets out of creation order, or whose records
// several elements share: the output must not change when the memory behind
// the walk is given back. Each piece is repeated into a document large
// enough for the count.
TEST(WrittenNodes, GivingBackWhatIsWrittenChangesNoOutput) {
  const std::vector<std::string> pieces = {
      "<div class=\"a b\" id=x title=t><p>text &amp; more<br class=c></div>",
      // Formatting elements re-created, sharing attributes and class values.
      "<b class=\"k l\" id=y><i title=z><p>one<p>two</b>three</i><p>four",
      "<a href=1 class=m><div>in</a>out</div>",
      // Foster parenting and a dropped style element with its text.
      "<table class=t>foster<tr><td class=d>cell</table><style>p{}</style>",
      "<template><td class=q>x</td></template><!-- c --><body a=1><body b=2 class=w>",
  };
  for (const std::string& piece : pieces) {
    // A fresh thread: the arrays are fresh memory, not this thread's spares.
    std::thread([&] {
      const std::string html = "<!DOCTYPE html><title>t</title>" + repeated(piece, 8000);
      const Document counted = parse_document(html, estimated_node_capacity(html.size()));
      const Document plain = parse_document(html, estimated_node_capacity(html.size()));
      std::optional<WrittenNodes> nodes = WrittenNodes::of(counted);
      ASSERT_TRUE(nodes.has_value()) << piece;
      const std::string expected = written(plain, nullptr);
      EXPECT_EQ(written(counted, &*nodes), expected) << "piece: " << piece;
    }).join();
  }
}

// Pages that hold a node the walk never writes (here the text of each
// dropped style element) stay; the others are gone once written.
TEST(WrittenNodes, GivesBackThePagesOfWrittenNodesOnly) {
  struct Case {
    std::string piece;
    bool gone;
  };
  const std::vector<Case> cases = {{"<p class=a>x</p>", true}, {"<p class=a>x</p><style>p{}</style>", false}};
  for (const Case& c : cases) {
    std::thread([&] {
      const std::string html = repeated(c.piece, 50000);
      const Document document = parse_document(html, estimated_node_capacity(html.size()));
      std::optional<WrittenNodes> nodes = WrittenNodes::of(document);
      ASSERT_TRUE(nodes.has_value());
      (void)written(document, &*nodes);
      nodes.reset();
      // A page given back reads as zeros: as nodes without a parent.
      std::size_t gone = 0;
      for (const Node& node : document.nodes) gone += node.parent ? 0 : 1;
      EXPECT_EQ(gone > document.nodes.size() / 2, c.gone) << c.piece << ": " << gone << " of " << document.nodes.size();
    }).join();
  }
}

TEST(WrittenNodes, LeavesSmallOrRecycledArraysAlone) {
  std::thread([] {
    const std::string html = repeated("<p class=a>x</p>", 100000);
    {
      const Document small = parse_document("<p>x</p>", 32);
      EXPECT_FALSE(WrittenNodes::of(small).has_value());
      const Document first = parse_document(html, estimated_node_capacity(html.size()));
      EXPECT_TRUE(WrittenNodes::of(first).has_value());
    }
    // The first document's arrays came back to this thread's spares.
    const Document again = parse_document(html, estimated_node_capacity(html.size()));
    EXPECT_FALSE(WrittenNodes::of(again).has_value());
  }).join();
}

}  // namespace
}  // namespace morvane::html
