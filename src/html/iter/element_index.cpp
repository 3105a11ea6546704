#include "html/iter/element_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/internal_error.h"
#include "base/open_table.h"
#include "base/release_pages.h"
#include "base/short_text.h"

namespace morvane::html {


namespace {

// The keys an element adds to the filters of its descendants: the same
// local name, id and class names that the matcher compares. (build_lists
// adds the same keys for the listed elements.)
AncestorFilter own_keys(const Document& document, const ElementData& element) {
  AncestorFilter keys;
  keys.add(AncestorKey::of_name(element.name.local));
  if (const auto id = document.attribute(element, atoms::id)) keys.add(AncestorKey::of_id(base::hash_text(*id)));
  for_each_class_name(document, element,
                      [&](std::string_view, std::uint64_t hash) { keys.add(AncestorKey::of_class(hash)); });
  return keys;
}

}  // namespace

std::uint32_t ElementIndex::TextKeys::find(std::string_view text, std::uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.list == kNone) return kNone;
    if (slot.hash == hash && base::same_short_text(slot.text, text)) return slot.list;
  }
}

std::uint32_t ElementIndex::TextKeys::find_or_add(std::string_view text, std::uint64_t hash, std::uint32_t next) {
  // Most texts are found at their first slot: only the rest pay for the call.
  if (!slots_.empty()) {
    const Slot& first = slots_[hash & (slots_.size() - 1)];
    if (first.hash == hash && first.list != kNone && base::same_short_text(first.text, text)) [[likely]]
      return first.list;
  }
  return find_or_add_slowly(text, hash, next);
}

std::uint32_t ElementIndex::TextKeys::find_or_add_slowly(std::string_view text, std::uint64_t hash,
                                                         std::uint32_t next) {
  // At most half full, so probing stays short and always ends.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.list == kNone) {
      slot = Slot{hash, text, next};
      ++used_;
      return next;
    }
    if (slot.hash == hash && base::same_short_text(slot.text, text)) return slot.list;
  }
}

void ElementIndex::TextKeys::grow() {
  base::grow_open_table(slots_, 16, [](const Slot& slot) { return slot.list != kNone; },
                        [](const Slot& slot) { return slot.hash; });
}

namespace {

// Smaller arrays are left to the allocator, which serves them again to the
// next call without a page fault.
constexpr std::size_t kReleasedFromBytes = std::size_t{512} << 10;

template <typename T>
void release_pages_of(const std::vector<T>& array) {
  const std::size_t bytes = array.capacity() * sizeof(T);
  if (bytes >= kReleasedFromBytes) base::release_pages(array.data(), bytes);
}

}  // namespace

ElementIndex::ElementIndex(const Document& document) : document_(&document) {
  if (!build_lists(document)) {
    build_parents(document);
    build_filters(document);
  }
  // Freed pages would stay resident for the rest of the call.
  release_pages_of(filters_);
  filters_ = {};
}

ElementIndex::~ElementIndex() {
  release_pages_of(lists_.positions);
  release_pages_of(name_lists_.positions);
  release_pages_of(all_);
  release_pages_of(attribute_lists_.positions);
  release_pages_of(summaries_);
  release_pages_of(namespaces_);
  release_pages_of(positions_by_node_);
  release_pages_of(subtree_ends_);
  release_pages_of(ancestor_filters_);
}

void ElementIndex::build_parents(const Document& document) {
  // build_lists has left positions_by_node_ final: each node at its last
  // position.
  const std::vector<NodeId>& elements = document.elements;
  for (std::uint32_t position = 0; position < elements.size(); ++position) {
    const OptionalNodeId parent = document[elements[position]].parent;
    std::uint32_t& parent_position = summaries_[position].parent;
    if (!parent || document[*parent].data.element() == nullptr) {
      parent_position = kNone;
    } else {
      parent_position = positions_by_node_[(*parent).value()];
      if (parent_position == kNone) {
        parent_position = kUnlisted;
        parents_are_listed_ = false;
      }
    }
  }
}

void ElementIndex::build_subtree_ends() const {
  subtree_ends_known_ = true;
  // The positions are in tree order exactly when each element's parent is
  // the last position still open when it comes, an element closing as soon
  // as one outside it comes. Then every position lies inside the range of
  // each position its parents lead up to.
  const std::uint32_t n = static_cast<std::uint32_t>(summaries_.size());
  subtree_ends_.resize(n);
  std::vector<std::uint32_t> open;  // the ancestors of the last element, and itself
  for (std::uint32_t position = 0; position < n; ++position) {
    const std::uint32_t parent = summaries_[position].parent;
    while (!open.empty() && open.back() != parent) {
      subtree_ends_[open.back()] = position;
      open.pop_back();
    }
    if (parent == kUnlisted || (parent != kNone && open.empty())) {
      subtree_ends_ = {};
      return;
    }
    open.push_back(position);
  }
  for (const std::uint32_t position : open) subtree_ends_[position] = n;
}

// Groups (list, position) pairs, added in position order, into Lists: a
// counting sort by list keeps each list in position order. A key named twice
// for one position (a class repeated in one value) enters its list once.
class ElementIndex::ListsBuilder {
 public:
  explicit ListsBuilder(std::size_t expected_entries) { entries_.reserve(expected_entries); }

  // The number the next new list gets.
  [[nodiscard]] std::uint32_t next_list() const { return lists_; }
  // `list` is an existing list or next_list().
  void add(std::uint32_t list, std::uint32_t position) {
    if (list == lists_) {
      ++lists_;
      last_position_.push_back(kNone);
    }
    if (last_position_[list] == position) return;
    last_position_[list] = position;
    entries_.push_back(Entry{list, position});
  }

  [[nodiscard]] Lists finish() {
    check_invariant(entries_.size() < kNone, "Size overflow");
    Lists lists;
    lists.offsets.assign(std::size_t{lists_} + 1, 0);
    for (const Entry& e : entries_) ++lists.offsets[e.list + 1];
    for (std::size_t k = 1; k < lists.offsets.size(); ++k) lists.offsets[k] += lists.offsets[k - 1];
    lists.positions.resize(entries_.size());
    std::vector<std::uint32_t>& cursor = last_position_;  // reused: the next free slot of each list
    for (std::uint32_t k = 0; k < lists_; ++k) cursor[k] = lists.offsets[k];
    for (const Entry& e : entries_) lists.positions[cursor[e.list]++] = e.position;
    return lists;
  }

 private:
  struct Entry {
    std::uint32_t list;
    std::uint32_t position;
  };
  std::vector<Entry> entries_;
  std::uint32_t lists_ = 0;
  std::vector<std::uint32_t> last_position_;  // the last position added to each list
};

template <typename KeysOf>
ElementIndex::Lists ElementIndex::atom_lists(std::uint32_t positions, KeysOf&& keys_of) {
  // The last position each atom was added for: an atom named twice for one
  // position enters its list once.
  std::vector<std::uint32_t> last;
  Lists lists;
  for (std::uint32_t position = 0; position < positions; ++position) {
    keys_of(position, [&](Atom atom) {
      if (atom.id >= last.size()) {
        last.resize(std::size_t{atom.id} + 1, kNone);
        lists.offsets.resize(std::size_t{atom.id} + 2, 0);
      }
      if (last[atom.id] == position) return;
      last[atom.id] = position;
      ++lists.offsets[atom.id + 1];
    });
  }
  std::uint32_t total = 0;
  for (std::uint32_t& offset : lists.offsets) offset = total += offset;
  lists.positions.resize(total);
  std::vector<std::uint32_t> cursor(lists.offsets);
  std::fill(last.begin(), last.end(), kNone);
  for (std::uint32_t position = 0; position < positions; ++position) {
    keys_of(position, [&](Atom atom) {
      if (last[atom.id] == position) return;
      last[atom.id] = position;
      lists.positions[cursor[atom.id]++] = position;
    });
  }
  return lists;
}

ElementIndex::Positions ElementIndex::atom_list(const Lists& lists, Atom atom) {
  if (std::size_t{atom.id} + 1 >= lists.offsets.size()) return {};
  return Positions(lists.positions).subspan(lists.offsets[atom.id], lists.offsets[atom.id + 1] - lists.offsets[atom.id]);
}

bool ElementIndex::build_lists(const Document& document) {
  const std::vector<NodeId>& elements = document.elements;
  check_invariant(elements.size() < kNone, "Size overflow");
  const auto n = static_cast<std::uint32_t>(elements.size());

  ListsBuilder lists(n);
  all_.resize(n);
  summaries_.resize(n);
  namespaces_.resize(n);
  positions_by_node_.assign(document.nodes.size(), kNone);
  ancestor_filters_.resize(n);
  std::vector<std::uint32_t> name_counts;  // by atom id
  // Whether, so far, every node is listed once and every element parent
  // before its children: then the parents' positions are final when their
  // children come, and so are their filters. Past that, each element's own
  // keys wait in filters_ for build_filters.
  bool parents_first = true;
  for (std::uint32_t position = 0; position < n; ++position) {
    all_[position] = position;
    const NodeId id = elements[position];
    const Node& node = document[id];
    const ElementData* element = node.data.element();
    if (element == nullptr)
      throw InternalError("internal error: entered unreachable code: Element ids always point to element nodes");
    std::uint32_t& listed = positions_by_node_[id.value()];
    const bool first_time = listed == kNone;
    listed = position;
    // Only listed elements have positions: a parent without one is no
    // element, or an element listed later or never.
    std::uint32_t parent = kNone;
    if (node.parent) {
      parent = positions_by_node_[(*node.parent).value()];
      if (parent == kNone && document[*node.parent].data.element() != nullptr) parents_first = false;
    }
    if (parents_first && !first_time) parents_first = false;
    Summary& summary = summaries_[position];
    summary.local = element->name.local;
    namespaces_[position] = element->name.ns;
    if (summary.local.id >= name_counts.size()) name_counts.resize(std::size_t{summary.local.id} + 1, 0);
    ++name_counts[summary.local.id];
    // The parent's filter and the element's keys, or, once the parents do
    // not all come first, its keys alone for build_filters.
    if (!parents_first && filters_.empty()) {
      filters_.resize(n);
      first_unsettled_ = position;
    }
    AncestorFilter& filter = parents_first ? ancestor_filters_[position] : filters_[position];
    if (parents_first && parent != kNone) filter = ancestor_filters_[parent];
    filter.add(AncestorKey::of_name(summary.local));
    if (const auto id_value = document.attribute(*element, atoms::id)) {
      const std::uint64_t hash = base::hash_text(*id_value);
      lists.add(ids_.find_or_add(*id_value, hash, lists.next_list()), position);
      filter.add(AncestorKey::of_id(hash));
    }
    if (const ClassValue* class_value = document.class_value(*element)) summary.class_bloom = class_value->bloom();
    for_each_class_name(document, *element, [&](std::string_view name, std::uint64_t hash) {
      lists.add(classes_.find_or_add(name, hash, lists.next_list()), position);
      filter.add(AncestorKey::of_class(hash));
    });
    if (parents_first) summary.parent = parent;
  }
  lists_ = lists.finish();
  build_name_lists(name_counts);
  return parents_first;
}

void ElementIndex::build_name_lists(std::vector<std::uint32_t>& counts) {
  // Each element has one local name: counted, the lists fill in one pass.
  Lists& lists = name_lists_;
  lists.offsets.resize(counts.size() + 1);
  std::uint32_t total = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    lists.offsets[k] = total;
    total += counts[k];
    counts[k] = lists.offsets[k];  // now the next free slot of each list
  }
  lists.offsets[counts.size()] = total;
  lists.positions.resize(total);
  for (std::uint32_t position = 0; position < total; ++position)
    lists.positions[counts[summaries_[position].local.id]++] = position;
}

void ElementIndex::build_attribute_lists() const {
  const Document& document = *document_;
  const std::vector<NodeId>& elements = document.elements;
  attribute_lists_ = atom_lists(static_cast<std::uint32_t>(elements.size()), [&](std::uint32_t position, auto&& add) {
    // The index checked that every listed id is an element.
    const ElementData& element = *document[elements[position]].data.element();
    for (const Attribute& attribute : document.attributes(element)) add(attribute.name.local);
    if (document.class_value(element) != nullptr) add(atoms::class_);
  });
  attribute_lists_built_ = true;
}

void ElementIndex::build_filters(const Document& document) {
  const std::vector<NodeId>& elements = document.elements;
  const std::vector<std::uint32_t>& position_of = positions_by_node_;

  // An element's filter is its own keys and its parent's filter, when the
  // parent is an element. The filters before first_unsettled_ are final; of
  // the others, nearly every parent comes first, and the few elements that
  // the parser moved under a later element wait for a second pass, which
  // follows their chain of parents up to one that is done. Their own keys
  // are in filters_.
  const std::vector<AncestorFilter>& own = filters_;
  std::vector<std::uint8_t> done(elements.size(), 0);
  std::fill(done.begin(), done.begin() + first_unsettled_, 1);
  auto parent_of = [&](std::uint32_t position) { return summaries_[position].parent; };
  // The filter of an element whose parent is done (or not an element).
  auto from_parent = [&](std::uint32_t position, std::uint32_t parent) {
    AncestorFilter filter = own[position];
    if (parent != kNone) filter.add(ancestor_filters_[parent]);
    return filter;
  };
  bool waiting = false;
  for (std::uint32_t position = first_unsettled_; position < elements.size(); ++position) {
    const std::uint32_t parent = parent_of(position);
    if (parent == kNone || (parent < position && done[parent])) {
      ancestor_filters_[position] = from_parent(position, parent);
      done[position] = 1;
    } else {
      waiting = true;
    }
  }
  if (waiting) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t start = first_unsettled_; start < elements.size(); ++start) {
      chain.clear();
      for (std::uint32_t p = start; p != kNone && p != kUnlisted && !done[p]; p = parent_of(p)) chain.push_back(p);
      for (std::size_t k = chain.size(); k-- > 0;) {
        const std::uint32_t p = chain[k];
        if (const std::uint32_t parent = parent_of(p); parent != kUnlisted) {
          ancestor_filters_[p] = from_parent(p, parent);
        } else {
          // Every element above, read afresh.
          AncestorFilter filter = own[p];
          for (OptionalNodeId up = document[elements[p]].parent; up;) {
            const ElementData* element = document[*up].data.element();
            if (element == nullptr) break;
            filter.add(own_keys(document, *element));
            up = document[*up].parent;
          }
          ancestor_filters_[p] = filter;
        }
        done[p] = 1;
      }
    }
  }
  // A node listed twice got its filter at its last position only.
  for (std::uint32_t position = 0; position < elements.size(); ++position) {
    const std::uint32_t last = position_of[elements[position].value()];
    if (last != position) ancestor_filters_[position] = ancestor_filters_[last];
  }
}

ElementIndex::Positions ElementIndex::Lists::list(std::uint32_t number) const {
  if (number == kNone) return {};
  return Positions(positions).subspan(offsets[number], offsets[number + 1] - offsets[number]);
}

ElementIndex::Positions ElementIndex::with_id(std::string_view id, std::uint64_t hash) const {
  return lists_.list(ids_.find(id, hash));
}

ElementIndex::Positions ElementIndex::with_class(std::string_view name, std::uint64_t hash) const {
  return lists_.list(classes_.find(name, hash));
}

ElementIndex::Positions ElementIndex::with_local_name(Atom local) const {
  return atom_list(name_lists_, local);
}

ElementIndex::Positions ElementIndex::with_attribute(Atom local) const {
  if (!attribute_lists_built_) build_attribute_lists();
  return atom_list(attribute_lists_, local);
}

}  // namespace morvane::html
