/*
 * Gathers the facts of a document in two passes. The first visits every node of the arena, fills
 * the facts by node id and records which names, ids and classes occur; the second copies those
 * facts into the key arrays in element list order. The occurrence sets therefore also cover
 * elements that the list leaves out. Class and id hashes pile up with duplicates and must be
 * sorted before has_class and has_id can search them.
 */
#include "html/iter/document_summary.h"

#include <xxhash.h>

namespace morvane::html {
namespace {

void sort_unique(std::vector<std::uint64_t>& values) {
  // Sorting comes first because std::unique drops only adjacent duplicates, and contains() needs
  // sorted input.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

std::uint64_t summary_hash(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

DocumentSummary::DocumentSummary(const Document& document) {
  const std::vector<Node>& nodes = document.nodes;
  // Room for every static atom up front; dynamic ones grow the sets.
  const std::size_t words = atoms::static_count / 64 + 1;
  html_names_.resize(words);
  attribute_names_.resize(words);
  // Facts by node id first: the element list may name a node more than once.
  std::vector<ElementFacts>& by_node = by_node_;
  by_node.resize(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const ElementData* element = nodes[index].data.element();
    if (element == nullptr) continue;
    ElementFacts& facts = by_node[index];
    const QualifiedName& name = element->name;
    // Atom 0x7FFFFFFF with the foreign flag would equal kNoName, and a larger one already has the
    // flag's bit set.
    if (name.local.id >= ElementKeys::kForeignName - 1) usable_ = false;  // would collide with the flag
    facts.name = name.local.id | (name.ns == atoms::ns_html ? 0 : ElementKeys::kForeignName);
    set(name.ns == atoms::ns_html ? html_names_ : foreign_names_, name.local.id);
    if (name.ns == atoms::empty) has_no_namespace_element_ = true;

    // The id is the first attribute named exactly (no prefix, no namespace) `id`.
    bool id_seen = false;
    bool has_href = false;
    for (const Attribute& attribute : document.attributes(*element)) {
      const QualifiedName& a = attribute.name;
      set(attribute_names_, a.local.id);
      // Set before the namespace check, so prefixed attributes count too. Atoms 5 and 37 share bit
      // 5, so a set bit does not prove that the name is present.
      facts.attributes |= ElementKeys::attribute_bit(a.local.id);
      if (a.prefix != atoms::empty || a.ns != atoms::empty) continue;
      if (a.local == atoms::id && !id_seen) {
        id_seen = true;
        const std::uint64_t hash = summary_hash(attribute.value);
        ids_.push_back(hash);
        facts.id = ElementKeys::id_key(hash);
      } else if (a.local == atoms::href) {
        has_href = true;
      }
    }
    if (const ClassValue* class_value = document.class_value(*element)) {
      set(attribute_names_, atoms::class_.id);
      facts.attributes |= ElementKeys::attribute_bit(atoms::class_.id);
      // A single value is hashed whole; any other is split at separators, so " a  b " yields the
      // hashes of "a" and "b" and no empty name.
      if (!class_value->is_single()) {
        facts.class_bits = class_value->bloom();
        const std::string_view value = class_value->value();
        std::size_t i = 0;
        while (i < value.size()) {
          while (i < value.size() && is_class_separator(value[i])) ++i;
          const std::size_t start = i;
          while (i < value.size() && !is_class_separator(value[i])) ++i;
          if (i > start) classes_.push_back(summary_hash(value.substr(start, i - start)));
        }
      } else {
        const std::string_view value = class_value->value();
        facts.class_bits = class_value->bloom();
        classes_.push_back(summary_hash(value));
      }
    }
    // Decided after the loop, since href may come anywhere among the attributes.
    if (has_href && name.ns == atoms::ns_html &&
        (name.local == atoms::a || name.local == atoms::area || name.local == atoms::link)) {
      has_hyperlink_ = true;
    }
  }
  sort_unique(classes_);
  sort_unique(ids_);

  const std::size_t count = document.elements.size();
  keys_.class_bits.resize(count);
  keys_.names.resize(count);
  keys_.ids.resize(count);
  keys_.attributes.resize(count);
  for (std::size_t position = 0; position < count; ++position) {
    const std::size_t index = document.elements[position].value();
    // The position keeps its zeroed keys, which could wrongly rule out a match, so the whole
    // summary is marked unusable.
    if (index >= nodes.size() || nodes[index].data.element() == nullptr) {
      usable_ = false;
      continue;
    }
    const ElementFacts& facts = by_node[index];
    keys_.class_bits[position] = facts.class_bits;
    keys_.names[position] = facts.name;
    keys_.ids[position] = facts.id;
    keys_.attributes[position] = facts.attributes;
  }
}

}  // namespace morvane::html
