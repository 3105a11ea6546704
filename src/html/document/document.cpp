#include "html/document/document.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "base/spare_buffer.h"

namespace morvane::html {

namespace {

using SpareNodes = base::SpareBuffer<std::vector<Node>>;
using SpareIds = base::SpareBuffer<std::vector<NodeId>>;
using SpareAttributes = base::SpareBuffer<std::vector<Attribute>>;
using SpareClasses = base::SpareBuffer<std::vector<ClassValue>>;
struct ClassNameHashes;
using SpareClassNameHashes = base::SpareBuffer<std::vector<std::uint64_t>, ClassNameHashes>;

// Very large capacities come straight from the caller's options; reserve
// what is sensible and let the arena grow past it.
constexpr std::size_t kMaxReserve = std::size_t{1} << 20;

std::uint32_t checked_u32(std::size_t n) {
  check_invariant(n <= std::numeric_limits<std::uint32_t>::max(), "Size overflow");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

Document::Document()
    : nodes(SpareNodes::take()),
      elements(SpareIds::take()),
      attributes_(SpareAttributes::take()),
      classes_(SpareClasses::take()),
      class_name_hashes_(SpareClassNameHashes::take()) {
  auto lent = [](const auto& array) -> const void* { return array.capacity() != 0 ? array.data() : nullptr; };
  recycled_ = Recycled{lent(nodes), lent(attributes_), lent(classes_)};
}

Document::~Document() { release(); }

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    release();
    nodes = std::move(other.nodes);
    elements = std::move(other.elements);
    styles = std::move(other.styles);
    linked_stylesheets = std::move(other.linked_stylesheets);
    attributes_ = std::move(other.attributes_);
    classes_ = std::move(other.classes_);
    class_name_hashes_ = std::move(other.class_name_hashes_);
    recycled_ = other.recycled_;
    texts_ = std::move(other.texts_);
    input_ = other.input_;
    owned_input_ = std::move(other.owned_input_);
    atoms_ = std::move(other.atoms_);
  }
  return *this;
}

void Document::release() noexcept {
  SpareNodes::give_back(std::move(nodes));
  SpareIds::give_back(std::move(elements));
  SpareAttributes::give_back(std::move(attributes_));
  SpareClasses::give_back(std::move(classes_));
  SpareClassNameHashes::give_back(std::move(class_name_hashes_));
}

Document Document::with_capacity(std::size_t capacity) {
  Document doc;
  const std::size_t reserve = std::min(capacity, kMaxReserve);
  doc.nodes.reserve(2 + reserve);
  doc.nodes.push_back(Node{NodeData{NodeData::Document{}}, {}, {}, {}, {}, {}});
  doc.nodes.push_back(Node{NodeData{NodeData::Document{}}, {}, {}, {}, {}, {}});
  doc.elements.reserve(reserve);
  return doc;
}

void Document::reserve_for_input(std::size_t bytes) {
  // Markup averages well over these sizes per item; reserving is only
  // address space until the entries are written.
  attributes_.reserve(attributes_.size() + bytes / 24);
  classes_.reserve(classes_.size() + bytes / 64);
  class_name_hashes_.reserve(class_name_hashes_.size() + bytes / 48);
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
  Node& n = (*this)[node];
  // The parser appends mostly nodes it has just made, which have no links.
  if (n.parent || n.previous_sibling || n.next_sibling) detach(node);
  n.parent = parent;
  Node& p = (*this)[parent];
  const OptionalNodeId last = p.last_child;
  if (last) {
    n.previous_sibling = last;
    (*this)[*last].next_sibling = node;
  } else {
    p.first_child = node;
  }
  p.last_child = node;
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

// ---------------------------------------------------------------------------
// Texts.

std::string_view Document::adopt_input(std::string preprocessed) {
  owned_input_ = std::make_unique<std::string>(std::move(preprocessed));
  input_ = *owned_input_;
  return input_;
}

void Document::append_text(NodeData::Text& text, std::string_view more) {
  if (more.empty()) return;
  const std::string_view current = text.text;
  if (current.empty()) {
    text = make_text(more);
    return;
  }
  const char* const end = current.data() + current.size();
  const std::size_t size = current.size() + more.size();
  if (in_input(current)) {
    // A piece that follows in the input joins the view.
    if (more.data() == end && in_input(more)) {
      text.text = TextView(std::string_view(current.data(), size));
      return;
    }
  } else if (text.room >= more.size() || texts_.extend_last(end, more.size())) {
    // Room after the text, reserved by an earlier move or at the end of the
    // store's latest block.
    std::memcpy(const_cast<char*>(end), more.data(), more.size());
    text.text = TextView(std::string_view(current.data(), size));
    text.room = text.room >= more.size() ? text.room - checked_u32(more.size()) : 0;
    return;
  }
  // Moves to the store with as much room again, so that a text that keeps
  // growing away from the store's end is copied a logarithmic number of
  // times.
  const std::size_t room = std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max() - size);
  char* to = texts_.allocate(size + room);
  std::memcpy(to, current.data(), current.size());
  std::memcpy(to + current.size(), more.data(), more.size());
  text.text = TextView(std::string_view(to, size));
  text.room = checked_u32(room);
}

NodeData::Doctype Document::make_doctype(std::string_view name, std::string_view public_id,
                                         std::string_view system_id) {
  const std::size_t size = name.size() + public_id.size() + system_id.size();
  if (size == 0) return {};
  char* to = texts_.allocate(size);
  std::memcpy(to, name.data(), name.size());
  std::memcpy(to + name.size(), public_id.data(), public_id.size());
  std::memcpy(to + name.size() + public_id.size(), system_id.data(), system_id.size());
  return NodeData::Doctype(TextView(std::string_view(to, size)), name.size(), public_id.size());
}

NodeData::ProcessingInstruction Document::make_processing_instruction(std::string_view target,
                                                                      std::string_view data) {
  const std::size_t size = target.size() + data.size();
  if (size == 0) return {};
  char* to = texts_.allocate(size);
  std::memcpy(to, target.data(), target.size());
  std::memcpy(to + target.size(), data.data(), data.size());
  return NodeData::ProcessingInstruction(TextView(std::string_view(to, size)), target.size());
}

// ---------------------------------------------------------------------------
// Elements.

NodeId Document::push_element(QualifiedName name, std::span<const Attribute> attributes, bool inlining_ignored) {
  const std::size_t first = attributes_.size();
  std::uint32_t class_index = 0;
  std::size_t class_at = attributes.size();
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const Attribute& a = attributes[i];
    if (class_at == attributes.size() && a.name.local == atoms::class_) {
      class_at = i;
      classes_.push_back(ClassValue::of(keep(a.value), class_name_hashes_));
      class_index = checked_u32(classes_.size());
    }
    // Copied whole, memory to memory, then the value kept: an Attribute put
    // together from its parts goes through the stack, narrow stores read
    // back by wide loads.
    Attribute& kept = attributes_.emplace_back(a);
    if (a.value.empty() || !in_input(a.value)) kept.value = keep(a.value);
  }
  if (class_at != attributes.size()) {
    // Swap-removal: the last attribute takes the place of the class attribute.
    attributes_[first + class_at] = attributes_.back();
    attributes_.pop_back();
  }
  const std::size_t count = attributes_.size() - first;
  check_invariant(count < (std::size_t{1} << 31), "Size overflow");
  // The node comes after its attributes, made whole.
  const ElementData::Stored stored(checked_u32(first), static_cast<std::uint32_t>(count), class_index);
  return emplace_node<ElementData>(name, inlining_ignored, stored).first;
}

NodeId Document::push_element_copy(const ElementData& element) {
  const ElementData copy = element;  // `element` may be in the arena, which may grow
  return emplace_node<ElementData>(copy).first;
}

void Document::add_missing_attributes(ElementData& element, std::span<const Attribute> attributes) {
  const std::size_t first = element.first_attribute_;
  const std::size_t original = element.attribute_count_;
  // The element's attributes move to the end of the array, where the new
  // ones can follow them; the old range may be shared with a copy.
  const std::size_t moved = attributes_.size();
  attributes_.reserve(moved + original + attributes.size());
  for (std::size_t i = 0; i < original; ++i) attributes_.push_back(attributes_[first + i]);
  for (const Attribute& a : attributes) {
    bool present = false;
    for (std::size_t i = 0; i < original && !present; ++i) present = attributes_[moved + i].name == a.name;
    if (present) continue;
    // The class attribute lives in the class value: an element that has one
    // keeps it; one that has none gets it, pre-split like at creation.
    if (a.name.local == atoms::class_) {
      if (element.class_index_ == 0) {
        classes_.push_back(ClassValue::of(keep(a.value), class_name_hashes_));
        element.class_index_ = checked_u32(classes_.size());
      }
      continue;
    }
    attributes_.push_back(Attribute{a.name, keep(a.value)});
  }
  const std::size_t count = attributes_.size() - moved;
  check_invariant(count < (std::size_t{1} << 31), "Size overflow");
  element.first_attribute_ = checked_u32(moved);
  element.attribute_count_ = static_cast<std::uint32_t>(count);
}

std::optional<std::string_view> Document::attribute(const ElementData& element, Atom local_name) const {
  for (const Attribute& a : attributes(element)) {
    if (a.name.local == local_name && a.name.prefix == atoms::empty && a.name.ns == atoms::empty)
      return a.value.view();
  }
  return std::nullopt;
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
    if (auto href = doc_->attribute(*element, atoms::href)) {
      current_ = *href;
      return;
    }
  }
}

}  // namespace morvane::html
