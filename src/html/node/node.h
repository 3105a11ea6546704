#pragma once
// The node model of a parsed document: ids, links, and what each node holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/internal_error.h"
#include "html/node/atom.h"

namespace morvane::html {

// A node's index in Document::nodes; never 0. The value 0 stands for "no node"
// in the optional links, so an optional id costs no more than an id.
class NodeId {
 public:
  // Throws InternalError("Value is zero") for index 0. (`new` is taken.)
  static constexpr NodeId new_(std::size_t index) {
    if (index == 0) throw InternalError("Value is zero");
    return NodeId(index);
  }
  constexpr std::size_t value() const { return value_; }
  friend constexpr bool operator==(NodeId, NodeId) = default;
  friend constexpr auto operator<=>(NodeId, NodeId) = default;

 private:
  friend class OptionalNodeId;
  constexpr explicit NodeId(std::size_t v) : value_(v) {}
  std::size_t value_;
};

// A link that may be absent, stored as a plain integer (0 = none).
class OptionalNodeId {
 public:
  constexpr OptionalNodeId() = default;
  constexpr OptionalNodeId(std::nullopt_t) {}
  constexpr OptionalNodeId(NodeId id) : value_(id.value()) {}
  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr bool has_value() const { return value_ != 0; }
  constexpr NodeId operator*() const { return NodeId(value_); }
  constexpr NodeId value() const { return NodeId(value_); }
  friend constexpr bool operator==(OptionalNodeId, OptionalNodeId) = default;
  friend constexpr bool operator==(OptionalNodeId a, NodeId b) { return a.value_ == b.value(); }

 private:
  std::size_t value_ = 0;
};

// The document root node.
inline constexpr NodeId DOCUMENT_ROOT = NodeId::new_(1);

// An element or attribute name: prefix, namespace and local name, each an
// atom of the owning document (atoms::empty when absent).
struct QualifiedName {
  Atom prefix;
  Atom ns;
  Atom local;
  friend constexpr bool operator==(const QualifiedName&, const QualifiedName&) = default;
};

struct Attribute {
  QualifiedName name;
  std::string value;
};

// The class attribute's value, pre-split once for class selectors.
struct ClassValue {
  // Exactly one class name, no separators.
  struct Single {
    std::string value;
  };
  // Anything else: several names, separators around one name, or no name.
  // `bloom` has the bits of every class name of `value` (0 if it has none).
  struct Multiple {
    std::string value;
    std::uint64_t bloom = 0;
  };
  std::variant<Single, Multiple> kind;

  // The attribute value exactly as parsed.
  [[nodiscard]] const std::string& value() const {
    return std::visit([](const auto& k) -> const std::string& { return k.value; }, kind);
  }
  [[nodiscard]] const Multiple* multiple() const { return std::get_if<Multiple>(&kind); }
};

// The bits a class name sets in a ClassValue::Multiple bloom filter.
[[nodiscard]] std::uint64_t class_bloom_bits(std::string_view class_name);

// Whether `c` separates class names (space, tab, LF, CR, FF).
[[nodiscard]] constexpr bool is_class_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

struct ElementData {
  QualifiedName name;
  std::vector<Attribute> attributes;  // without the class attribute
  std::optional<ClassValue> class_;   // `class` is a keyword
  bool inlining_ignored = false;

  // Builds the payload, taking the first attribute whose local name is
  // `class` out of `attributes` by swap-removal.
  static ElementData new_(QualifiedName name, std::vector<Attribute> attributes,
                          bool inlining_ignored);
  // The same extraction on a payload built in place (name and attributes
  // set, `class_` empty), so the parser need not move a finished payload.
  void take_class_attribute();

  // The value of the first attribute with no prefix, the empty namespace and
  // the given local name. The class value is not reachable here.
  [[nodiscard]] std::optional<std::string_view> attribute(Atom local_name) const;
};

struct NodeData {
  struct Document {};
  // The identifiers as parsed; empty when absent or empty (the DOM makes no
  // difference either). They decide the rendering mode, so they are written
  // back.
  struct Doctype {
    std::string name;
    std::string public_id;
    std::string system_id;
  };
  struct Text {
    std::string text;
  };
  struct Comment {
    std::string text;
  };
  using Element = ElementData;
  struct ProcessingInstruction {
    std::string target;
    std::string data;
  };
  using Variant = std::variant<Document, Doctype, Text, Comment, Element, ProcessingInstruction>;

  Variant value;

  template <typename T>
  [[nodiscard]] bool is() const { return std::holds_alternative<T>(value); }
  template <typename T>
  [[nodiscard]] const T* get_if() const { return std::get_if<T>(&value); }
  template <typename T>
  [[nodiscard]] T* get_if() { return std::get_if<T>(&value); }
  [[nodiscard]] const ElementData* element() const { return get_if<Element>(); }
  [[nodiscard]] ElementData* element() { return get_if<Element>(); }
};

// The element payload sets the size of every node; a doctype must not.
static_assert(sizeof(NodeData::Doctype) <= sizeof(ElementData));

struct Node {
  NodeData data;
  OptionalNodeId parent;
  OptionalNodeId next_sibling;
  OptionalNodeId previous_sibling;
  OptionalNodeId first_child;
  OptionalNodeId last_child;
};

}  // namespace morvane::html
