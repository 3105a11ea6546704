#include "html/document/document.h"

#include <utility>

namespace morvane::html {

Document Document::with_capacity(std::size_t capacity) {
  Document doc;
  // Very large capacities come straight from the caller's options; reserve
  // what is sensible and let the arena grow past it.
  constexpr std::size_t kMaxReserve = std::size_t{1} << 20;
  const std::size_t reserve = capacity < kMaxReserve ? capacity : kMaxReserve;
  doc.nodes.reserve(2 + reserve);
  doc.nodes.push_back(Node{NodeData{NodeData::Document{}}, {}, {}, {}, {}, {}});
  doc.nodes.push_back(Node{NodeData{NodeData::Document{}}, {}, {}, {}, {}, {}});
  doc.elements.reserve(reserve);
  return doc;
}

NodeId Document::push_node(NodeData data) {
  const std::size_t index = nodes.size();
  nodes.emplace_back().data = std::move(data);
  return NodeId::new_(index);
}

void Document::detach(NodeId node) {
  Node& n = (*this)[node];
  const OptionalNodeId parent = n.parent;
  const OptionalNodeId previous = n.previous_sibling;
  const OptionalNodeId next = n.next_sibling;
  n.parent = {};
  n.previous_sibling = {};
  n.next_sibling = {};
  if (previous) {
    (*this)[*previous].next_sibling = next;
  } else if (parent) {
    (*this)[*parent].first_child = next;
  }
  if (next) {
    (*this)[*next].previous_sibling = previous;
  } else if (parent) {
    (*this)[*parent].last_child = previous;
  }
}

void Document::append(NodeId parent, NodeId node) {
  detach(node);
  (*this)[node].parent = parent;
  const OptionalNodeId last = (*this)[parent].last_child;
  if (last) {
    (*this)[node].previous_sibling = last;
    (*this)[*last].next_sibling = node;
  } else {
    (*this)[parent].first_child = node;
  }
  (*this)[parent].last_child = node;
}

void Document::insert_before(NodeId sibling, NodeId node) {
  detach(node);
  const OptionalNodeId parent = (*this)[sibling].parent;
  (*this)[node].parent = parent;
  (*this)[node].next_sibling = sibling;
  const OptionalNodeId previous = (*this)[sibling].previous_sibling;
  if (previous) {
    (*this)[node].previous_sibling = previous;
    (*this)[*previous].next_sibling = node;
  } else if (parent) {
    (*this)[*parent].first_child = node;
  }
  (*this)[sibling].previous_sibling = node;
}

void Document::reparent_children(NodeId from, NodeId to) {
  OptionalNodeId child = (*this)[from].first_child;
  while (child) {
    const OptionalNodeId next = (*this)[*child].next_sibling;
    append(to, *child);
    child = next;
  }
}

void Document::StyleTextIterator::settle() {
  for (; index_ < doc_->styles.size(); ++index_) {
    const Node& style = (*doc_)[doc_->styles[index_]];
    if (!style.first_child) continue;
    if (const auto* text = (*doc_)[*style.first_child].data.get_if<NodeData::Text>()) {
      current_ = text->text;
      return;
    }
  }
}

void Document::HrefIterator::settle() {
  for (; index_ < doc_->linked_stylesheets.size(); ++index_) {
    const ElementData* element = (*doc_)[doc_->linked_stylesheets[index_]].data.element();
    if (!element) continue;
    if (auto href = element->attribute(atoms::href)) {
      current_ = *href;
      return;
    }
  }
}

}  // namespace morvane::html
