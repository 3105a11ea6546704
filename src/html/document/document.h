#pragma once
// A parsed document: one arena of nodes linked by ids, the flat arrays of
// attributes and class values that its elements index, its own text store,
// and the lists of elements, style elements and stylesheet links that the
// tree-construction sink records while the parser runs.
//
// Texts are views. Those that parsing left as they were point into the input
// the document was parsed from, which the caller keeps alive for as long as
// the document (parse_document and parse_fragment borrow it); the rest are in
// the document's text store. Views handed out by the document live as long
// as it does.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/internal_error.h"
#include "html/document/text_store.h"
#include "html/node/atom.h"
#include "html/node/node.h"

// Sanitizer builds (GCC says so by a macro, clang by a feature) check ids.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_DOCUMENT_CHECKS_IDS 1
#endif
#endif

namespace morvane::html {

class Document {
 public:
  // The placeholder (index 0) and the root (index 1), with room for
  // `capacity` more nodes and `capacity` element ids.
  static Document with_capacity(std::size_t capacity);

  Document(Document&& other) noexcept = default;
  Document& operator=(Document&& other) noexcept;
  // Gives the arena and the flat arrays back to this thread's spare buffers.
  ~Document();

  // Ids are made by this document, so they are in range: the access is
  // unchecked, except in the sanitizer and debug builds.
  Node& operator[](NodeId id) {
    check_id(id);
    return nodes[id.value()];
  }
  const Node& operator[](NodeId id) const {
    check_id(id);
    return nodes[id.value()];
  }

  // Appends an unlinked node and returns its id.
  NodeId push_node(NodeData data);
  // Appends an unlinked node whose data, a `T`, is built in place from
  // `args`; returns the new id and the data. Saves the moves of push_node.
  template <typename T, typename... Args>
  std::pair<NodeId, T&> emplace_node(Args&&... args) {
    const std::size_t index = nodes.size();
    Node& node = nodes.emplace_back();
    // Built straight into the node, over the default alternative: emplace()
    // builds a trivially copyable alternative in a temporary and copies it
    // in, wide loads of what narrow stores have just written.
    static_assert(std::is_trivially_destructible_v<NodeData::Variant>);
    std::construct_at(&node.data.value, std::in_place_type<T>, std::forward<Args>(args)...);
    return {NodeId::new_(index), *std::get_if<T>(&node.data.value)};
  }
  // Unlinks `node` from its parent and siblings; its subtree stays with it.
  void detach(NodeId node);
  // Detaches `node`, then makes it the last child of `parent`.
  void append(NodeId parent, NodeId node);
  // Detaches `node`, then makes it the previous sibling of `sibling`.
  void insert_before(NodeId sibling, NodeId node);
  // Moves every child of `from`, in order, to the end of `to`'s children.
  void reparent_children(NodeId from, NodeId to);

  // --- texts ------------------------------------------------------------
  // The input that the document's views may point into; set once, before
  // parsing. The caller keeps it alive for as long as the document.
  void set_input(std::string_view input) { input_ = input; }
  // Takes the preprocessed copy of the input (when preprocessing changed
  // it) as the document's input.
  std::string_view adopt_input(std::string preprocessed);
  // Whether `text` lies within the input. Inline, like keep(): the parser
  // asks for every attribute value and text node.
  [[nodiscard]] bool in_input(std::string_view text) const {
    // Addresses compared as integers: the text may be anywhere.
    const auto begin = reinterpret_cast<std::uintptr_t>(input_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    return !input_.empty() && at >= begin && at - begin <= input_.size() &&
           text.size() <= input_.size() - (at - begin);
  }
  // A view of `text` that lives as long as the document: `text` itself when
  // it lies within the input, else a copy in the text store.
  [[nodiscard]] TextView keep(std::string_view text) {
    if (text.empty()) return {};
    if (in_input(text)) return TextView(text);
    return texts_.copy(text);
  }
  // A new text node's data holding `text` (kept as by keep()).
  [[nodiscard]] NodeData::Text make_text(std::string_view text) { return NodeData::Text{keep(text), 0}; }
  // Appends `more` to a text node's text: in the input it stays a view when
  // `more` follows it there; in the store it grows in place when it can,
  // and otherwise moves with room to spare, so that repeated appends cost
  // time in proportion to the text.
  void append_text(NodeData::Text& text, std::string_view more);
  // A doctype's data, its three texts kept one after the other.
  [[nodiscard]] NodeData::Doctype make_doctype(std::string_view name, std::string_view public_id,
                                               std::string_view system_id);
  // A processing instruction's data.
  [[nodiscard]] NodeData::ProcessingInstruction make_processing_instruction(std::string_view target,
                                                                           std::string_view data);

  // --- elements -----------------------------------------------------------
  // Appends an unlinked element node. Its attributes are stored in order
  // (values kept as by keep()), except the first whose local name is
  // `class`: that one becomes the class value, and the last attribute takes
  // its place (swap-removal). Not recorded in `elements`; the sink does that.
  NodeId push_element(QualifiedName name, std::span<const Attribute> attributes, bool inlining_ignored);
  // Appends an unlinked copy of `element`: the same name, the same stored
  // attributes and class value (shared, not copied), the same flag.
  NodeId push_element_copy(const ElementData& element);
  // Appends each of `attributes` whose name no attribute of `element` has,
  // in order. A class attribute becomes the class value when the element
  // has none and is dropped otherwise.
  void add_missing_attributes(ElementData& element, std::span<const Attribute> attributes);

  // The element's attributes without the class attribute, in stored order.
  [[nodiscard]] std::span<const Attribute> attributes(const ElementData& element) const {
    return {attributes_.data() + element.first_attribute_, element.attribute_count_};
  }
  // The value of the first attribute with no prefix, the empty namespace and
  // the given local name. The class value is not reachable here.
  [[nodiscard]] std::optional<std::string_view> attribute(const ElementData& element, Atom local_name) const;
  // The element's class value; null when it has no class attribute.
  [[nodiscard]] const ClassValue* class_value(const ElementData& element) const {
    return element.class_index_ == 0 ? nullptr : &classes_[element.class_index_ - 1];
  }
  // The base::hash_text of each class name of the element's class value, in
  // order; empty when it has none.
  [[nodiscard]] std::span<const std::uint64_t> class_name_hashes(const ElementData& element) const {
    if (element.class_index_ == 0) return {};
    const std::size_t k = element.class_index_ - 1;
    const std::size_t end = k + 1 < classes_.size() ? classes_[k + 1].first_name_hash() : class_name_hashes_.size();
    return std::span<const std::uint64_t>(class_name_hashes_).subspan(classes_[k].first_name_hash(),
                                                                      end - classes_[k].first_name_hash());
  }

  // The children of a node, first to last. The next id is read when the
  // current one is handed out, so the caller may move the child it holds.
  class ChildIterator;
  struct ChildRange;
  [[nodiscard]] ChildRange children(NodeId node) const;

  // The text of each recorded style element's first child, when that child
  // is a text node; other style elements are skipped.
  class StyleTextIterator;
  struct StyleTextRange;
  [[nodiscard]] StyleTextRange style_texts() const;

  // The `href` of each recorded stylesheet link, in recording order,
  // duplicates included; links without `href` are skipped.
  class HrefIterator;
  struct HrefRange;
  [[nodiscard]] HrefRange linked_stylesheet_hrefs() const;

  // Reserves the flat arrays for an input of `bytes` bytes, so that a large
  // document does not regrow and copy them while it parses.
  void reserve_for_input(std::size_t bytes);

  AtomTable& atoms() { return atoms_; }
  const AtomTable& atoms() const { return atoms_; }
  // Bytes held by the text store, used or not.
  [[nodiscard]] std::size_t text_capacity() const { return texts_.capacity(); }

  std::vector<Node> nodes;
  std::vector<NodeId> elements;
  std::vector<NodeId> styles;
  std::vector<NodeId> linked_stylesheets;

 private:
  friend class WrittenNodes;

  Document();
  void release() noexcept;
  void check_id([[maybe_unused]] NodeId id) const {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(MORVANE_DOCUMENT_CHECKS_IDS)
    check_invariant(id.value() < nodes.size(), "Node id out of range");
#endif
  }

  // Where the arrays' memory was when the spare buffers lent it (null for
  // none): memory resident before the call.
  struct Recycled {
    const void* nodes = nullptr;
    const void* attributes = nullptr;
    const void* classes = nullptr;
  };
  Recycled recycled_;

  std::vector<Attribute> attributes_;
  std::vector<ClassValue> classes_;
  std::vector<std::uint64_t> class_name_hashes_;  // ClassValue::of's, for every class value in order
  TextStore texts_;
  std::string_view input_;
  // The preprocessed input, when the document owns it; on the heap, so that
  // views into it survive moves of the document.
  std::unique_ptr<std::string> owned_input_;
  AtomTable atoms_;
};

class Document::ChildIterator {
 public:
  using value_type = NodeId;
  using difference_type = std::ptrdiff_t;
  ChildIterator() = default;
  ChildIterator(const Document* doc, OptionalNodeId next) : doc_(doc), next_(next) {}
  NodeId operator*() const { return *current_; }
  ChildIterator& operator++() {
    advance();
    return *this;
  }
  void operator++(int) { advance(); }
  bool operator==(std::default_sentinel_t) const { return !current_; }

  // Positions on the first child; used by ChildRange::begin.
  ChildIterator& start() {
    advance();
    return *this;
  }

 private:
  void advance() {
    current_ = next_;
    if (current_) next_ = (*doc_)[*current_].next_sibling;
  }
  const Document* doc_ = nullptr;
  OptionalNodeId current_;
  OptionalNodeId next_;
};

struct Document::ChildRange {
  const Document* doc;
  OptionalNodeId first;
  ChildIterator begin() const { return ChildIterator(doc, first).start(); }
  std::default_sentinel_t end() const { return {}; }
};

inline Document::ChildRange Document::children(NodeId node) const {
  return ChildRange{this, (*this)[node].first_child};
}

class Document::StyleTextIterator {
 public:
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  StyleTextIterator() = default;
  explicit StyleTextIterator(const Document* doc) : doc_(doc) { settle(); }
  std::string_view operator*() const { return current_; }
  StyleTextIterator& operator++() {
    ++index_;
    settle();
    return *this;
  }
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return index_ >= doc_->styles.size(); }

 private:
  void settle();
  const Document* doc_ = nullptr;
  std::size_t index_ = 0;
  std::string_view current_;
};

struct Document::StyleTextRange {
  const Document* doc;
  StyleTextIterator begin() const { return StyleTextIterator(doc); }
  std::default_sentinel_t end() const { return {}; }
};

class Document::HrefIterator {
 public:
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  HrefIterator() = default;
  explicit HrefIterator(const Document* doc) : doc_(doc) { settle(); }
  std::string_view operator*() const { return current_; }
  HrefIterator& operator++() {
    ++index_;
    settle();
    return *this;
  }
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return index_ >= doc_->linked_stylesheets.size(); }

 private:
  void settle();
  const Document* doc_ = nullptr;
  std::size_t index_ = 0;
  std::string_view current_;
};

struct Document::HrefRange {
  const Document* doc;
  HrefIterator begin() const { return HrefIterator(doc); }
  std::default_sentinel_t end() const { return {}; }
};

inline Document::StyleTextRange Document::style_texts() const { return StyleTextRange{this}; }
inline Document::HrefRange Document::linked_stylesheet_hrefs() const { return HrefRange{this}; }

}  // namespace morvane::html
