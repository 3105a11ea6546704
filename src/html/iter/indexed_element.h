#pragma once
// The element view that selections match with: an element and its position
// in the call's element index. The questions a selector asks most (its
// parent, its local name and namespace, whether a class can be among its
// names) are answered from the index's records, in creation order, without
// reading the node; everything else, and every element that is not listed,
// goes to the node through Element. Answers are Element's answers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "css/selector.h"
#include "css/selector_matcher.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/element_index.h"

namespace morvane::html {

class SelectorCaches;

class IndexedElement {
 public:
  using Name = Atom;

  // `position` is the position of `id` in Document::elements, or
  // ElementIndex::kNone when it is not listed; `id` must be an element.
  IndexedElement(const Document& document, const ElementIndex& index, NodeId id, std::uint32_t position)
      : document_(&document), index_(&index), node_id_(id), position_(position) {}
  // The element listed at `position`.
  IndexedElement(const Document& document, const ElementIndex& index, std::uint32_t position)
      : IndexedElement(document, index, document.elements[position], position) {}

  [[nodiscard]] Element element() const { return Element(*document_, node_id_, (*document_)[node_id_]); }
  [[nodiscard]] NodeId node_id() const { return node_id_; }
  friend bool operator==(const IndexedElement& a, const IndexedElement& b) { return a.node_id_ == b.node_id_; }

  [[nodiscard]] std::optional<IndexedElement> parent_element() const {
    if (listed()) {
      const std::uint32_t parent = index_->summary(position_).parent;
      if (parent == ElementIndex::kNone) return std::nullopt;
      if (parent != ElementIndex::kUnlisted) return IndexedElement(*document_, *index_, parent);
    }
    return of(element().parent_element());
  }
  [[nodiscard]] std::optional<IndexedElement> previous_element_sibling() const {
    return of(element().previous_element_sibling());
  }
  [[nodiscard]] std::optional<IndexedElement> next_element_sibling() const {
    return of(element().next_element_sibling());
  }

  [[nodiscard]] bool is_root_element() const { return element().is_root_element(); }
  [[nodiscard]] bool is_empty_element() const { return element().is_empty_element(); }

  [[nodiscard]] bool in_html_namespace() const { return namespace_is(atoms::ns_html); }
  [[nodiscard]] bool local_name_is(Atom name) const {
    return listed() ? index_->summary(position_).local == name : element().local_name_is(name);
  }
  [[nodiscard]] bool namespace_is(Atom ns) const {
    return listed() ? index_->namespace_at(position_) == ns : element().namespace_is(ns);
  }

  [[nodiscard]] bool id_is(std::string_view id) const { return element().id_is(id); }
  // `bits` as for Element::has_class_name, and 0 for a name holding a class
  // separator (which only a whole value can equal, whatever its bits): an
  // element whose classes lack a bit has no such class.
  [[nodiscard]] bool has_class_name(std::string_view name, std::uint64_t bits) const {
    if (listed() && (index_->summary(position_).class_bloom & bits) != bits) return false;
    return element().has_class_name(name, bits);
  }
  [[nodiscard]] bool attribute_matches(std::optional<Atom> ns, Atom local,
                                       const css::AttributeOperation* operation) const {
    return element().attribute_matches(ns, local, operation);
  }
  [[nodiscard]] bool matches_pseudo_class(css::PseudoClass pseudo_class) const {
    return element().matches_pseudo_class(pseudo_class);
  }

 private:
  [[nodiscard]] bool listed() const { return position_ != ElementIndex::kNone; }
  [[nodiscard]] std::optional<IndexedElement> of(const std::optional<Element>& element) const {
    if (!element) return std::nullopt;
    return IndexedElement(*document_, *index_, element->node_id(), index_->position_of(element->node_id()));
  }

  const Document* document_;
  const ElementIndex* index_;
  NodeId node_id_;
  std::uint32_t position_;
};

// The matcher's caches for IndexedElement: the call's selector caches, with
// a frame stack of their own.
class IndexedMatchCaches {
 public:
  explicit IndexedMatchCaches(SelectorCaches& caches);

  [[nodiscard]] std::vector<css::MatchFrame<IndexedElement>>& match_stack() { return *stack_; }
  [[nodiscard]] css::SiblingPositions sibling_positions(const IndexedElement& element);

 private:
  SelectorCaches* caches_;
  std::vector<css::MatchFrame<IndexedElement>>* stack_;
};

}  // namespace morvane::html
