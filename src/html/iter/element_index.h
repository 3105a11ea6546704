#pragma once
// A document's elements by id, by class name, by local name and (built the
// first time a selection asks) by attribute name, each list holding
// positions in Document::elements in ascending order (creation order), plus
// every element's filter of its own and its ancestors' keys, a small record
// of what selector tests ask most, and (worked out the first time a
// selection asks) its subtree as a range of positions when the list is in
// tree order. Built once per inlining call, when the first selection needs
// it; the document must not change while the index is used. Selections walk the shortest list that the subject compound
// of a selector names, so their cost follows the candidates, not the
// document.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "html/document/document.h"
#include "html/iter/ancestor_filter.h"

namespace morvane::html {

class ElementIndex {
 public:
  using Positions = std::span<const std::uint32_t>;

  // No position: a node that is not listed, a parent that is not an element.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // A parent that is an element missing from the list (which the parser
  // never makes).
  static constexpr std::uint32_t kUnlisted = kNone - 1;

  // What selector tests ask most of an element, in one small record per
  // position, so that a test reads it instead of the node, its payload and
  // its class value.
  struct Summary {
    Atom local;
    std::uint32_t parent = kNone;   // position, kNone or kUnlisted
    std::uint64_t class_bloom = 0;  // ClassValue::bloom(), 0 without a class value
  };

  // Throws InternalError when Document::elements names a node that is not
  // an element.
  explicit ElementIndex(const Document& document);
  // Gives the pages of the large arrays back to the system before they are
  // freed: the allocator would keep them resident while the output, which
  // comes after the index, is written.
  ~ElementIndex();
  ElementIndex(ElementIndex&&) noexcept = default;
  ElementIndex& operator=(ElementIndex&&) noexcept = default;

  // The elements whose `id` attribute (no prefix, no namespace) is exactly
  // `id`; `hash` is base::hash_text(id).
  [[nodiscard]] Positions with_id(std::string_view id, std::uint64_t hash) const;
  // The elements whose class value holds `name` among its
  // separator-delimited names (a name with a separator is never found).
  [[nodiscard]] Positions with_class(std::string_view name, std::uint64_t hash) const;
  // The elements of this local name, in any namespace.
  [[nodiscard]] Positions with_local_name(Atom local) const;
  // The elements with an attribute of this local name, in any namespace and
  // with any prefix, the class attribute included.
  [[nodiscard]] Positions with_attribute(Atom local) const;
  // Every element: 0, 1, 2, ... up to the length of Document::elements.
  [[nodiscard]] Positions all() const { return all_; }

  [[nodiscard]] const Summary& summary(std::uint32_t position) const { return summaries_[position]; }
  [[nodiscard]] Atom namespace_at(std::uint32_t position) const { return namespaces_[position]; }
  // The position of `node` in Document::elements (the last one, for a node
  // listed twice), or kNone.
  [[nodiscard]] std::uint32_t position_of(NodeId node) const { return positions_by_node_[node.value()]; }

  // Whether the parent of every listed element that has an element parent
  // is listed too, and so every ancestor it has.
  [[nodiscard]] bool parents_are_listed() const { return parents_are_listed_; }
  // Whether every element's subtree is a run of positions: the elements are
  // listed in tree order (as the parser lists them unless it moved a node),
  // each under an element parent or none.
  [[nodiscard]] bool subtrees_are_ranges() const {
    if (!subtree_ends_known_) build_subtree_ends();
    return !subtree_ends_.empty();
  }
  // One past the last position in the subtree of the element at `position`,
  // when subtrees_are_ranges(): its descendants are exactly the positions
  // between the two.
  [[nodiscard]] std::uint32_t subtree_end(std::uint32_t position) const { return subtree_ends_[position]; }

  // Whether the filter of the element at `position` in Document::elements
  // has every bit of `required`: always, when its ancestors have all the
  // keys that `required` holds.
  [[nodiscard]] bool ancestors_have_all(std::uint32_t position, const AncestorFilter& required) const {
    return ancestor_filter(position).has_all(required);
  }
  // The filter of each element's ancestors and of the element itself, by
  // position: its own keys make it pass no test its ancestors fail (a
  // filter only ever says "cannot"), and let a child's filter be its
  // parent's plus its own keys. One cache line holds all the words a test
  // reads.
  [[nodiscard]] const AncestorFilter& ancestor_filter(std::uint32_t position) const {
    return ancestor_filters_[position];
  }

 private:
  // Text → list number, open addressing; the texts are views into the
  // document's attribute values.
  class TextKeys {
   public:
    [[nodiscard]] std::uint32_t find(std::string_view text, std::uint64_t hash) const;
    // The list of `text`, made the `next` list when the text is new.
    std::uint32_t find_or_add(std::string_view text, std::uint64_t hash, std::uint32_t next);

   private:
    // find_or_add past the first slot; kept out of line, as inlined it
    // costs the loop that files every name more than the call.
    [[gnu::noinline]] std::uint32_t find_or_add_slowly(std::string_view text, std::uint64_t hash, std::uint32_t next);
    struct Slot {
      std::uint64_t hash = 0;
      std::string_view text;
      std::uint32_t list = kNone;
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  // Lists of positions, each in position order, as one array.
  struct Lists {
    // List k is positions[offsets[k], offsets[k + 1]).
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> positions;
    [[nodiscard]] Positions list(std::uint32_t number) const;
  };
  class ListsBuilder;
  // Lists by atom id, from one counting pass and one filling pass over the
  // atoms `keys_of(position, add)` hands `add` for each position.
  template <typename KeysOf>
  [[nodiscard]] static Lists atom_lists(std::uint32_t positions, KeysOf&& keys_of);
  [[nodiscard]] static Positions atom_list(const Lists& lists, Atom atom);

  // Also the parents and the filters, when every element's parent is
  // listed before it (and no node twice): returns whether it did.
  [[nodiscard]] bool build_lists(const Document& document);
  // From the number of elements of each local name, by atom id (used up).
  void build_name_lists(std::vector<std::uint32_t>& counts);
  // Attribute selectors are rarer than the other keys: their lists wait
  // until one asks.
  void build_attribute_lists() const;
  void build_parents(const Document& document);
  void build_subtree_ends() const;
  void build_filters(const Document& document);

  const Document* document_;
  Lists lists_;  // of ids and classes
  Lists name_lists_;  // by atom id
  std::vector<std::uint32_t> all_;
  mutable bool attribute_lists_built_ = false;
  mutable Lists attribute_lists_;  // by atom id
  TextKeys ids_;
  TextKeys classes_;
  std::vector<Summary> summaries_;
  std::vector<Atom> namespaces_;
  std::vector<std::uint32_t> positions_by_node_;  // by node id
  bool parents_are_listed_ = true;
  mutable bool subtree_ends_known_ = false;
  mutable std::vector<std::uint32_t> subtree_ends_;  // by position; empty unless subtrees are ranges
  // While the index is built: the own keys of each element from
  // first_unsettled_ on, the first whose parent was not listed before it.
  std::vector<AncestorFilter> filters_;
  std::uint32_t first_unsettled_ = 0;
  std::vector<AncestorFilter> ancestor_filters_;  // by position
};

// Calls `f(name, hash)` with each separator-delimited class name of the
// element's class value and its base::hash_text, kept since the value was
// split.
template <typename F>
void for_each_class_name(const Document& document, const ElementData& element, F&& f) {
  const ClassValue* class_value = document.class_value(element);
  if (class_value == nullptr) return;
  const std::uint64_t* hash = document.class_name_hashes(element).data();
  if (class_value->is_single()) {
    f(std::string_view(class_value->value()), *hash);  // exactly one name
    return;
  }
  const std::string_view value = class_value->value();
  std::size_t i = 0;
  for (std::string_view name = next_class_name(value, i); !name.empty(); name = next_class_name(value, i))
    f(name, *hash++);
}

}  // namespace morvane::html
