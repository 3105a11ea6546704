#pragma once
// A parsed document: one arena of nodes linked by ids, plus the lists of
// elements, style elements and stylesheet links that the tree-construction
// sink records while the parser runs.

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "html/node/atom.h"
#include "html/node/node.h"

namespace morvane::html {

class Document {
 public:
  // The placeholder (index 0) and the root (index 1), with room for
  // `capacity` more nodes and `capacity` element ids.
  static Document with_capacity(std::size_t capacity);

  Node& operator[](NodeId id) { return nodes.at(id.value()); }
  const Node& operator[](NodeId id) const { return nodes.at(id.value()); }

  // Appends an unlinked node and returns its id.
  NodeId push_node(NodeData data);
  // Appends an unlinked node whose data, a `T`, is built in place from
  // `args`; returns the new id and the data. Saves the moves of push_node.
  template <typename T, typename... Args>
  std::pair<NodeId, T&> emplace_node(Args&&... args) {
    const std::size_t index = nodes.size();
    Node& node = nodes.emplace_back();
    T& data = node.data.value.template emplace<T>(std::forward<Args>(args)...);
    return {NodeId::new_(index), data};
  }
  // Unlinks `node` from its parent and siblings; its subtree stays with it.
  void detach(NodeId node);
  // Detaches `node`, then makes it the last child of `parent`.
  void append(NodeId parent, NodeId node);
  // Detaches `node`, then makes it the previous sibling of `sibling`.
  void insert_before(NodeId sibling, NodeId node);
  // Moves every child of `from`, in order, to the end of `to`'s children.
  void reparent_children(NodeId from, NodeId to);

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

  AtomTable& atoms() { return atoms_; }
  const AtomTable& atoms() const { return atoms_; }

  std::vector<Node> nodes;
  std::vector<NodeId> elements;
  std::vector<NodeId> styles;
  std::vector<NodeId> linked_stylesheets;

 private:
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
