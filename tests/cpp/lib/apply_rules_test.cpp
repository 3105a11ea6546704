#include "lib/apply_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "css/stylesheet.h"
#include "html/parser/parse.h"

namespace morvane {
namespace {

// The element whose id attribute is `id`.
html::NodeId element_with_id(const html::Document& doc, std::string_view id) {
  for (html::NodeId e : doc.elements)
    if (doc.attribute(*doc[e].data.element(), html::atoms::id) == id) return e;
  ADD_FAILURE() << "no element with id " << id;
  return html::DOCUMENT_ROOT;
}

// "name[value]specificity;" for each entry, or "<absent>".
std::string render(const StyleMap& styles, html::NodeId id) {
  const std::optional<ElementStyleMap> map = styles.find(id);
  if (!map) return "<absent>";
  std::string out;
  for (const auto& item : *map) {
    out += std::string(item.name) + "[" + std::string(item.value) + "]" + std::to_string(item.specificity) + ";";
  }
  return out;
}

struct Case {
  std::string_view css;
  std::string_view html;  // the element under test has id "t"
  std::string_view expected;
};

TEST(ApplyRules, Precedence) {
  const Case cases[] = {
      {"p { color: red } p { color: blue }", "<p id=t>", "color[ blue ]1;"},
      {"p { color: red; color: blue }", "<p id=t>", "color[ blue ]1;"},
      {"#t { color: red } p { color: blue }", "<p id=t>", "color[ red ]1048576;"},
      {"p { color: red !important } #t { color: blue }", "<p id=t>", "color[ red !important ]1;"},
      {"p { color: red !important\n } #t { color: blue }", "<p id=t>", "color[ red !important\n ]1;"},
      {"p { color: blue } p { color: red ! important }", "<p id=t>", "color[ red ! important ]1;"},
      {"p { color: blue !important } #t { color: red !IMPORTANT }", "<p id=t>", "color[ blue !important ]1;"},
      {"p { color: red !important } p { color: blue !important }", "<p id=t>", "color[ blue !important ]1;"},
      {"#t { color: red !important } p { color: blue !important }", "<p id=t>", "color[ red !important ]1048576;"},
      {"p { color: red; margin: 0 } #t { color: blue }", "<p id=t>", "color[ blue ]1048576;margin[ 0 ]1;"},
      {"p { Color: red } p { color: blue }", "<p id=t>", "Color[ red ]1;color[ blue ]1;"},
  };
  for (const auto& c : cases) {
    const html::Document doc = html::parse_document(c.html, 32);
    const css::ParsedStylesheet sheet = css::parse_stylesheet(c.css, false, true);
    EXPECT_EQ(render(apply_rules(doc, sheet), element_with_id(doc, "t")), c.expected) << "css: " << c.css;
  }
}

TEST(ApplyRules, SelectorPieces) {
  const Case cases[] = {
      // Applied once per matching piece; the last match's specificity stays.
      {"h1, .x { margin: 0 }", "<h1 id=t class=x>", "margin[ 0 ]1024;"},
      {".x, h1 { margin: 0 }", "<h1 id=t class=x>", "margin[ 0 ]1024;"},
      // The comma inside :not() splits too: "p:not(.x" parses (the open
      // function closes at the end), " .y)" does not.
      {"p:not(.x, .y) { color: red }", "<p id=t class=y>", "color[ red ]1025;"},
      {"p:not(.x, .y) { color: red }", "<p id=t class=x>", "<absent>"},
      {"a, , p { color: red }", "<p id=t>", "color[ red ]1;"},
      {"a,p{color:red}", "<p id=t>", "color[red]1;"},
      {"p, { color: red }", "<p id=t>", "color[ red ]1;"},
      {"::before, p { color: red }", "<p id=t>", "color[ red ]1;"},
      // A matched rule without declarations still records the element, and
      // leaves it to the rules after it.
      {"p {}", "<p id=t>", ""},
      {"p {} p { color: red }", "<p id=t><p>", "color[ red ]1;"},
      {"@media print { p { color: red } } p { margin: 0 }", "<p id=t>", "margin[ 0 ]1;"},
      {"div { color: red }", "<p id=t>", "<absent>"},
      // A piece repeated in a later rule applies there with that rule's
      // declarations, under the same precedence.
      {"p { color: red } #t { color: blue } p { color: green }", "<p id=t>", "color[ blue ]1048576;"},
      {"td, p { margin: 0 } p { padding: 0 } i, p { margin: 1px }", "<p id=t>", "margin[ 1px ]1;padding[ 0 ]1;"},
      {"p { color: red !important } div, p { color: blue }", "<p id=t>", "color[ red !important ]1;"},
      {"p:bogus, p { color: red } p:bogus { color: blue }", "<p id=t>", "color[ red ]1;"},
      // Ignored elements are still matched; the serializer drops their entry.
      {"p { color: red }", "<p id=t data-morvane=ignore>", "color[ red ]1;"},
  };
  for (const auto& c : cases) {
    const html::Document doc = html::parse_document(c.html, 32);
    const css::ParsedStylesheet sheet = css::parse_stylesheet(c.css, false, true);
    EXPECT_EQ(render(apply_rules(doc, sheet), element_with_id(doc, "t")), c.expected) << "css: " << c.css;
  }
}

TEST(ApplyRules, ElementsEnterInFirstMatchOrder) {
  const html::Document doc = html::parse_document("<i id=a class=a></i><i id=b class=b></i><i id=c></i>", 32);
  const css::ParsedStylesheet sheet = css::parse_stylesheet(".b { x: 1 } .a { y: 1 } i { z: 1 }", false, true);
  const StyleMap styles = apply_rules(doc, sheet);
  std::string order;
  styles.for_each([&](html::NodeId id, const ElementStyleMap&) {
    if (auto v = doc.attribute(*doc[id].data.element(), html::atoms::id)) order += std::string(*v);
  });
  EXPECT_EQ(order, "bac");
  EXPECT_EQ(render(styles, element_with_id(doc, "b")), "x[ 1 ]1024;z[ 1 ]1;");
}

}  // namespace
}  // namespace morvane
