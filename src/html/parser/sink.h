#pragma once
// The tree-construction sink: the tree builder never touches the Document
// directly; it asks the sink to create, insert and describe nodes. While it
// answers, the sink records every element, the style elements whose text is
// CSS and the stylesheet links, so no tree walk is needed after parsing.

#include <cstddef>
#include <string_view>
#include <vector>

#include "html/document/document.h"
#include "html/node/node.h"

namespace morvane::html {

enum class QuirksMode : std::uint8_t { NoQuirks, LimitedQuirks, Quirks };

// Flags the tree builder attaches to an element request. The sink does not
// store them: template contents are the template's own children, and no
// annotation-xml element is an HTML integration point here.
struct ElementFlags {
  bool template_ = false;
  bool mathml_annotation_xml_integration_point = false;
};

class DocumentSink {
 public:
  explicit DocumentSink(std::size_t capacity) : doc_(Document::with_capacity(capacity)) {}

  // Reserves the arena and the element list for an input of `bytes` bytes
  // (about one node per 24 bytes of HTML, one element per 40), so that a
  // large document does not regrow and copy its arena while it parses.
  void reserve_for_input(std::size_t bytes);

  [[nodiscard]] NodeId get_document() const { return DOCUMENT_ROOT; }

  // A new, unlinked element; records it in `elements` and, when it qualifies,
  // in `styles` or `linked_stylesheets`.
  NodeId create_element(QualifiedName name, std::vector<Attribute> attributes,
                        ElementFlags flags = {});
  NodeId create_comment(std::string_view text);

  void append(NodeId parent, NodeId node) { doc_.append(parent, node); }
  // Text merges into a text node that is already the parent's last child.
  void append_text(NodeId parent, std::string_view text);
  void insert_before(NodeId sibling, NodeId node) { doc_.insert_before(sibling, node); }
  // Text merges into a text node that is already the sibling's predecessor.
  void insert_text_before(NodeId sibling, std::string_view text);
  // Foster parenting: before `element` when it has a parent, else at the end
  // of `previous_element`.
  void append_based_on_parent_node(NodeId element, NodeId previous_element, NodeId node);
  void append_text_based_on_parent_node(NodeId element, NodeId previous_element,
                                        std::string_view text);
  // Absent parts arrive as empty text.
  void append_doctype_to_document(std::string_view name, std::string_view public_id,
                                  std::string_view system_id);

  // Throws InternalError("Not an element") for other nodes.
  [[nodiscard]] const QualifiedName& elem_name(NodeId node) const;
  [[nodiscard]] NodeId get_template_contents(NodeId node) const { return node; }
  [[nodiscard]] bool same_node(NodeId a, NodeId b) const { return a == b; }
  // For a repeated html or body start tag. Throws
  // InternalError("not an element") for other nodes.
  void add_attrs_if_missing(NodeId node, std::vector<Attribute> attributes);
  void remove_from_parent(NodeId node) { doc_.detach(node); }
  void reparent_children(NodeId node, NodeId new_parent) { doc_.reparent_children(node, new_parent); }
  void set_quirks_mode(QuirksMode) {}
  void parse_error(std::string_view) {}
  [[nodiscard]] bool is_mathml_annotation_xml_integration_point(NodeId) const { return false; }

  AtomTable& atoms() { return doc_.atoms(); }
  [[nodiscard]] const Document& document() const { return doc_; }
  // Hands the finished Document to the caller.
  [[nodiscard]] Document finish() && { return std::move(doc_); }

 private:
  Document doc_;
};

}  // namespace morvane::html
