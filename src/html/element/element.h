#pragma once
// The element view that selector matching works on: a document, an element's
// id and its node. Made only by Document::as_element; copied freely; never
// outlives the document.

#include "html/document/document.h"
#include "html/node/node.h"

namespace morvane::html {

class Element {
 public:
  Element(const Document& document, NodeId id, const Node& node)
      : document_(&document), node_id_(id), node_(&node) {}

  [[nodiscard]] const Document& document() const { return *document_; }
  [[nodiscard]] NodeId node_id() const { return node_id_; }
  [[nodiscard]] const Node& node() const { return *node_; }
  [[nodiscard]] const ElementData& data() const { return *node_->data.element(); }
  // Two views are the same element exactly when their ids are equal.
  [[nodiscard]] NodeId identity() const { return node_id_; }
  friend bool operator==(const Element& a, const Element& b) { return a.node_id_ == b.node_id_; }

 private:
  const Document* document_;
  NodeId node_id_;
  const Node* node_;
};

}  // namespace morvane::html
