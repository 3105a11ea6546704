#pragma once
// The element view that selector matching works on: a document, an element's
// id and its node. Made by as_element; copied freely; never outlives the
// document. Its operations answer every question the selector
// matcher asks, straight from the arena links.

#include <cstdint>
#include <optional>
#include <string_view>

#include "css/selector.h"
#include "html/document/document.h"
#include "html/node/node.h"

namespace morvane::html {

// Whether the separator-split `list` holds `name`.
[[nodiscard]] bool has_class_in_list(std::string_view list, std::string_view name);

class Element;

// The element view of a node, present exactly for element nodes.
[[nodiscard]] inline std::optional<Element> as_element(const Document& document, NodeId node);

class Element {
 public:
  // The matcher builds interned names from selector handles with Name{handle}.
  using Name = Atom;

  // `node` must hold NodeData::Element. Making the view reads nothing of
  // the node: a selection hands out elements that are often never read.
  Element(const Document& document, NodeId id, const Node& node) : document_(&document), node_id_(id), node_(&node) {}

  [[nodiscard]] const Document& document() const { return *document_; }
  [[nodiscard]] NodeId node_id() const { return node_id_; }
  [[nodiscard]] const Node& node() const { return *node_; }
  [[nodiscard]] const ElementData& data() const { return *node_->data.element(); }
  // Two views are the same element exactly when their ids are equal.
  [[nodiscard]] NodeId identity() const { return node_id_; }
  friend bool operator==(const Element& a, const Element& b) { return a.node_id_ == b.node_id_; }

  // The parent when it is an element; nothing under the document node.
  [[nodiscard]] std::optional<Element> parent_element() const {
    if (!node_->parent) return std::nullopt;
    return as_element(*document_, *node_->parent);
  }
  // The nearest element among the earlier (later) siblings; text, comments
  // and the like are skipped.
  [[nodiscard]] std::optional<Element> previous_element_sibling() const {
    for (OptionalNodeId id = node_->previous_sibling; id;) {
      const Node& n = (*document_)[*id];
      if (n.data.element()) return Element(*document_, *id, n);
      id = n.previous_sibling;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<Element> next_element_sibling() const {
    for (OptionalNodeId id = node_->next_sibling; id;) {
      const Node& n = (*document_)[*id];
      if (n.data.element()) return Element(*document_, *id, n);
      id = n.next_sibling;
    }
    return std::nullopt;
  }

  // The parent is the document node (every top-level element of a fragment
  // counts).
  [[nodiscard]] bool is_root_element() const {
    return node_->parent && (*document_)[*node_->parent].data.is<NodeData::Document>();
  }
  // No element child and no non-empty text child; comments do not count.
  [[nodiscard]] bool is_empty_element() const;

  [[nodiscard]] bool in_html_namespace() const { return data().name.ns == atoms::ns_html; }
  [[nodiscard]] bool local_name_is(Atom name) const { return data().name.local == name; }
  [[nodiscard]] bool namespace_is(Atom ns) const { return data().name.ns == ns; }
  [[nodiscard]] bool same_type_as(const Element& other) const { return data().name == other.data().name; }

  // The whole `id` value equals `id`, byte for byte.
  [[nodiscard]] bool id_is(std::string_view id) const {
    const auto value = document_->attribute(data(), atoms::id);
    return value && *value == id;
  }
  // `bits` is class_bloom_bits(name), computed once per selector, or 0,
  // which rules nothing out. A single class is one comparison and several
  // are split, each after a look at the bloom bits, which most other names
  // fail without the text being read.
  [[nodiscard]] bool has_class_name(std::string_view name, std::uint64_t bits) const {
    const ClassValue* class_value = document_->class_value(data());
    if (!class_value || name.empty()) return false;
    const std::string_view value = class_value->value();
    if (class_value->is_single()) return (class_value->bloom() & bits) == bits && value == name;
    if (value.size() == name.size()) return value == name;
    return value.size() > name.size() && (class_value->bloom() & bits) == bits && has_class_in_list(value, name);
  }
  [[nodiscard]] bool has_class_name(std::string_view name) const {
    return has_class_name(name, class_bloom_bits(name));
  }

  // `ns`: the attribute's namespace, or nothing for any namespace (*|).
  // `operation`: nothing for an existence test. The class value counts as
  // the attribute `class` with the empty namespace.
  [[nodiscard]] bool attribute_matches(std::optional<Atom> ns, Atom local,
                                       const css::AttributeOperation* operation) const;

  // An HTML a, area or link with an `href` attribute, whatever its value.
  [[nodiscard]] bool is_hyperlink() const;
  [[nodiscard]] bool matches_pseudo_class(css::PseudoClass pseudo_class) const {
    switch (pseudo_class) {
      case css::PseudoClass::AnyLink:
      case css::PseudoClass::Link:
        return is_hyperlink();  // every link counts as unvisited
      default:
        return false;  // no state or interaction is known
    }
  }

 private:
  const Document* document_;
  NodeId node_id_;
  const Node* node_;
};

inline std::optional<Element> as_element(const Document& document, NodeId node) {
  const Node& n = document[node];
  if (!n.data.element()) return std::nullopt;
  return Element(document, node, n);
}

// Evaluates an attribute value test per Selectors Level 4.
[[nodiscard]] bool attribute_value_matches(std::string_view attribute_value,
                                           const css::AttributeOperation& operation);

}  // namespace morvane::html
