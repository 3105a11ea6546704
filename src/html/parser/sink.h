#pragma once
// The tree-construction sink: the tree builder never touches the Document
// directly; it asks the sink to create, insert and describe nodes. While it
// answers, the sink records every element, the style elements whose text is
// CSS and the stylesheet links, so no tree walk is needed after parsing.

#include <cstddef>
#include <span>
#include <string_view>

#include "html/document/document.h"
#include "html/node/node.h"
#include "html/parser/input_stream.h"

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

  // The input to tokenize, for `html`: `html` itself when preprocessing
  // leaves it unchanged (the document then borrows it, so it must outlive
  // the document), else its preprocessed copy, which the document owns.
  // Texts that are pieces of it are kept as views into it.
  [[nodiscard]] std::string_view take_input(std::string_view html, InputEncoding encoding);
  // Reserves the attribute arrays for an input of `bytes` bytes.
  void reserve_for_input(std::size_t bytes) { doc_.reserve_for_input(bytes); }

  [[nodiscard]] NodeId get_document() const { return DOCUMENT_ROOT; }

  // A new, unlinked element; records it in `elements` and, when it qualifies,
  // in `styles` or `linked_stylesheets`. The attribute values may be views
  // of the current token: the document keeps what it needs.
  NodeId create_element(QualifiedName name, std::span<const Attribute> attributes,
                        ElementFlags flags = {});
  // A new element created for the token that `element` was created for (the
  // list of active formatting elements and the adoption agency do so): the
  // same name and attributes, recorded like any other.
  NodeId create_element_like(NodeId element);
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
  void add_attrs_if_missing(NodeId node, std::span<const Attribute> attributes);
  void remove_from_parent(NodeId node) { doc_.detach(node); }
  void reparent_children(NodeId node, NodeId new_parent) { doc_.reparent_children(node, new_parent); }
  void set_quirks_mode(QuirksMode) {}
  void parse_error(std::string_view) {}
  [[nodiscard]] bool is_mathml_annotation_xml_integration_point(NodeId) const { return false; }

  AtomTable& atoms() { return doc_.atoms(); }
  [[nodiscard]] const Document& document() const { return doc_; }
  // Whether `text` outlives the current token (it is a piece of the input),
  // so that a view of it may be kept instead of a copy.
  [[nodiscard]] bool outlives_token(std::string_view text) const { return doc_.in_input(text); }
  // Hands the finished Document to the caller.
  [[nodiscard]] Document finish() && { return std::move(doc_); }

 private:
  Document doc_;
};

}  // namespace morvane::html
