// Fuzz target: the HTML parser over arbitrary bytes, as a whole document, as
// the inliner's fragment, and as a fragment under a context element picked by
// the first byte. Checks the Document's link and list invariants afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/document/document.h"
#include "html/parser/parse.h"

namespace {

using namespace morvane::html;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every node's child list is doubly linked and names it as parent; every
// recorded id is an element. Iterative, like the parser.
void check_document(const Document& doc) {
  for (std::size_t i = 1; i < doc.nodes.size(); ++i) {
    const Node& n = doc.nodes[i];
    const NodeId id = NodeId::new_(i);
    OptionalNodeId previous;
    for (OptionalNodeId c = n.first_child; c; c = doc[*c].next_sibling) {
      check(doc[*c].parent == id);
      check(doc[*c].previous_sibling == previous);
      previous = c;
    }
    check(n.last_child == previous);
  }
  check(!doc[DOCUMENT_ROOT].parent);
  for (NodeId id : doc.elements) check(doc[id].data.element() != nullptr);
  for (NodeId id : doc.styles) check(doc[id].data.element() != nullptr);
  for (NodeId id : doc.linked_stylesheets) check(doc[id].data.element() != nullptr);
}

struct Context {
  morvane::html::Atom ns;
  std::string_view local;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  check_document(parse_document(html, 16));
  check_document(parse_fragment(html, 16));
  if (size > 0) {
    static const Context contexts[] = {
        {atoms::ns_html, "div"},      {atoms::ns_html, "table"},  {atoms::ns_html, "tr"},
        {atoms::ns_html, "td"},       {atoms::ns_html, "select"}, {atoms::ns_html, "template"},
        {atoms::ns_html, "textarea"}, {atoms::ns_html, "script"}, {atoms::ns_html, "html"},
        {atoms::ns_html, "colgroup"}, {atoms::ns_svg, "svg"},     {atoms::ns_svg, "foreignObject"},
        {atoms::ns_mathml, "math"},   {atoms::ns_mathml, "mi"},   {atoms::ns_mathml, "annotation-xml"},
    };
    const Context& c = contexts[data[0] % std::size(contexts)];
    check_document(parse_fragment_with_context(html.substr(1), 16, c.ns, c.local));
  }
  return 0;
}
