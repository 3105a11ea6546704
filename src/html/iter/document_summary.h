#pragma once
// What one inlining call knows about its document before any rule is
// matched: per element (in Document::elements order) compact keys of the
// facts that subject compounds test most — local name, class bloom bits, id
// hash, attribute names — and, document-wide, which class names, ids, element names and
// attribute names occur at all. Selections use the first to skip elements
// without touching their nodes and the second to skip selectors that cannot
// match anything. Both only ever say "cannot match"; every element that
// passes is still tested by the full matcher.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "html/document/document.h"

namespace morvane::html {

// The hash the summary keys class names and ids by.
[[nodiscard]] std::uint64_t summary_hash(std::string_view text);

// The compact per-element facts, one array each (by position in
// Document::elements), so that a walk testing one of them streams through
// 4 or 8 bytes per element and never reads a node.
struct ElementKeys {
  // Local name atom; kForeignName is set for elements outside the HTML
  // namespace (type selectors compare lower-cased names only for HTML).
  static constexpr std::uint32_t kForeignName = 0x80000000u;
  // Never a key's name: what a filter holds for a name the document lacks.
  static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

  // Never 0, so 0 stands for "no id".
  [[nodiscard]] static constexpr std::uint32_t id_key(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash) | 1u;
  }
  // The bit an attribute local name sets in `attributes`.
  [[nodiscard]] static constexpr std::uint32_t attribute_bit(std::uint32_t atom) { return 1u << (atom % 32); }

  std::vector<std::uint64_t> class_bits;  // class_bloom_bits of every class name
  std::vector<std::uint32_t> names;
  std::vector<std::uint32_t> ids;         // id_key(summary_hash(id value)), 0 without id
  std::vector<std::uint32_t> attributes;  // attribute_bit of every attribute name; `class` with a class value
};

// The same facts for one element node, by node id, for the elements that
// combinators lead to.
struct ElementFacts {
  std::uint64_t class_bits = 0;
  std::uint32_t name = ElementKeys::kNoName;  // kNoName for nodes that are not elements
  std::uint32_t id = 0;
  std::uint32_t attributes = 0;
};

class DocumentSummary {
 public:
  explicit DocumentSummary(const Document& document);

  // False when the element list holds an id that is not an element (an
  // invariant violation that the walk must still report where it occurs):
  // then nothing may be skipped.
  [[nodiscard]] bool usable() const { return usable_; }
  [[nodiscard]] const ElementKeys& keys() const { return keys_; }
  // Only for ids of the arena (as every link is).
  [[nodiscard]] const ElementFacts& facts(NodeId id) const { return by_node_[id.value()]; }
  [[nodiscard]] std::size_t element_facts_count() const { return by_node_.size(); }

  // Over every element node of the arena, reachable from the list or not:
  // the matcher follows parent and sibling links wherever they lead.
  [[nodiscard]] bool has_class(std::uint64_t hash) const { return contains(classes_, hash); }
  [[nodiscard]] bool has_id(std::uint64_t hash) const { return contains(ids_, hash); }
  [[nodiscard]] bool has_html_name(std::uint32_t atom) const { return test(html_names_, atom); }
  [[nodiscard]] bool has_foreign_name(std::uint32_t atom) const { return test(foreign_names_, atom); }
  // Any namespace and prefix; `class` counts when an element has a class value.
  [[nodiscard]] bool has_attribute_name(std::uint32_t atom) const { return test(attribute_names_, atom); }
  [[nodiscard]] bool has_hyperlink() const { return has_hyperlink_; }
  [[nodiscard]] bool has_no_namespace_element() const { return has_no_namespace_element_; }

 private:
  static bool contains(const std::vector<std::uint64_t>& sorted, std::uint64_t hash) {
    return std::binary_search(sorted.begin(), sorted.end(), hash);
  }
  static bool test(const std::vector<std::uint64_t>& bits, std::uint32_t atom) {
    const std::size_t word = atom / 64;
    return word < bits.size() && (bits[word] >> (atom % 64) & 1) != 0;
  }
  static void set(std::vector<std::uint64_t>& bits, std::uint32_t atom) {
    const std::size_t word = atom / 64;
    if (word >= bits.size()) bits.resize(word + 1);
    bits[word] |= std::uint64_t{1} << (atom % 64);
  }

  bool usable_ = true;
  bool has_hyperlink_ = false;
  bool has_no_namespace_element_ = false;
  ElementKeys keys_;
  std::vector<ElementFacts> by_node_;
  std::vector<std::uint64_t> classes_;  // sorted, unique hashes
  std::vector<std::uint64_t> ids_;      // sorted, unique hashes
  std::vector<std::uint64_t> html_names_;
  std::vector<std::uint64_t> foreign_names_;
  std::vector<std::uint64_t> attribute_names_;
};

}  // namespace morvane::html
