#pragma once
// The node model of a parsed document: ids, links, and what each node holds.
//
// A node is 48 bytes: five 32-bit links and a payload of at most 24 bytes.
// Texts are not owned by the nodes: a TextView points into the document's
// input (which the caller keeps alive for as long as the Document) or into
// the Document's own text store, for text that decoding changed. Attributes
// and class values live in flat arrays of the Document; an element holds
// their positions, so the Document answers for them (Document::attributes,
// Document::class_value).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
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
  // Throws InternalError("Value is zero") for index 0, and "Size overflow"
  // past the 32 bits a link holds. (`new` is taken.)
  static constexpr NodeId new_(std::size_t index) {
    if (index == 0) throw InternalError("Value is zero");
    if (index > std::numeric_limits<std::uint32_t>::max()) throw InternalError("Size overflow");
    return NodeId(static_cast<std::uint32_t>(index));
  }
  constexpr std::size_t value() const { return value_; }
  friend constexpr bool operator==(NodeId, NodeId) = default;
  friend constexpr auto operator<=>(NodeId, NodeId) = default;

 private:
  friend class OptionalNodeId;
  constexpr explicit NodeId(std::uint32_t v) : value_(v) {}
  std::uint32_t value_;
};

// A link that may be absent, stored as a plain integer (0 = none).
class OptionalNodeId {
 public:
  constexpr OptionalNodeId() = default;
  constexpr OptionalNodeId(std::nullopt_t) {}
  constexpr OptionalNodeId(NodeId id) : value_(id.value_) {}
  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr bool has_value() const { return value_ != 0; }
  constexpr NodeId operator*() const { return NodeId(value_); }
  constexpr NodeId value() const { return NodeId(value_); }
  friend constexpr bool operator==(OptionalNodeId, OptionalNodeId) = default;
  friend constexpr bool operator==(OptionalNodeId a, NodeId b) { return a.value_ == b.value(); }

 private:
  std::uint32_t value_ = 0;
};

// The document root node.
inline constexpr NodeId DOCUMENT_ROOT = NodeId::new_(1);

// A view of text owned elsewhere, in 12 bytes and 4-byte aligned so that
// nodes and attributes pack tightly: the pointer is kept as two 32-bit
// halves, the size in 32 bits. The owner is the document's input or its text
// store (Document), which outlive every view the document hands out.
class TextView {
 public:
  constexpr TextView() = default;
  // Throws InternalError("Size overflow") for a text of 4 GiB or more,
  // which no JavaScript string converts to.
  TextView(std::string_view text) : size_(checked_size(text.size())) {  // NOLINT: a view converts freely
    const char* data = text.data();
    std::memcpy(pointer_, &data, sizeof data);
  }

  TextView(const char* text) : TextView(std::string_view(text)) {}  // NOLINT: as std::string_view does

  [[nodiscard]] const char* data() const {
    const char* data;
    std::memcpy(&data, pointer_, sizeof data);
    return data;
  }
  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  [[nodiscard]] constexpr bool empty() const { return size_ == 0; }
  [[nodiscard]] std::string_view view() const { return size_ == 0 ? std::string_view() : std::string_view(data(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT: reads like the view it is

  friend bool operator==(TextView a, std::string_view b) { return a.view() == b; }

 private:
  static std::uint32_t checked_size(std::size_t size) {
    check_invariant(size <= std::numeric_limits<std::uint32_t>::max(), "Size overflow");
    return static_cast<std::uint32_t>(size);
  }
  static_assert(sizeof(const char*) == 2 * sizeof(std::uint32_t));
  std::uint32_t pointer_[2] = {0, 0};
  std::uint32_t size_ = 0;
};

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
  TextView value;
};

// The bits a class name sets in a class value's bloom filter.
[[nodiscard]] std::uint64_t class_bloom_bits(std::string_view class_name);
// The same bits from the name's base::hash_text, for callers that keep the
// hash anyway.
[[nodiscard]] constexpr std::uint64_t class_bloom_bits_of_hash(std::uint64_t name_hash) {
  return (std::uint64_t{1} << (name_hash % 64)) | (std::uint64_t{1} << ((name_hash >> 32) % 64));
}

// Whether `c` separates class names (space, tab, LF, CR, FF).
[[nodiscard]] constexpr bool is_class_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The first class name of `value` at or after `i`, with `i` moved past it;
// empty when no name is left.
[[nodiscard]] constexpr std::string_view next_class_name(std::string_view value, std::size_t& i) {
  const std::size_t n = value.size();
  while (i < n && is_class_separator(value[i])) ++i;
  const std::size_t start = i;
  while (i < n && !is_class_separator(value[i])) ++i;
  return value.substr(start, i - start);
}

// The class attribute's value, pre-split once for class selectors: single
// when it is exactly one class name (no separators, not empty), otherwise
// several names, separators around one name, or no name at all.
// The base::hash_text of each name, in order, goes to an array that the
// owner keeps beside its class values: the element index files names by
// those hashes without hashing them again.
class ClassValue {
 public:
  // Splits `value` once: whether it is single, the bloom bits of every class name, and
  // each name's hash appended to `name_hashes`. Throws InternalError("Size
  // overflow") when `name_hashes` would outgrow 2^31 entries.
  static ClassValue of(TextView value, std::vector<std::uint64_t>& name_hashes);

  // The attribute value exactly as parsed.
  [[nodiscard]] std::string_view value() const { return value_; }
  [[nodiscard]] bool is_single() const { return single_; }
  // The bits of every class name of the value, class_bloom_bits of each
  // (0 when it holds none); for a single value, the bits of the value.
  [[nodiscard]] std::uint64_t bloom() const { return bloom_; }
  // Where this value's name hashes start in the array given to of().
  [[nodiscard]] std::uint32_t first_name_hash() const { return first_name_hash_; }

 private:
  TextView value_;
  // Together in one word, so that the value stays three words long.
  std::uint32_t first_name_hash_ : 31 = 0;
  std::uint32_t single_ : 1 = 0;
  std::uint64_t bloom_ = 0;
};

// The payload of an element node. Its attributes (without the class
// attribute) and its class value are in the Document's flat arrays, which
// only the Document indexes.
class ElementData {
 public:
  // Where the element's attributes and class value are in the Document's
  // arrays; only the Document makes one.
  class Stored {
    friend class Document;
    Stored(std::uint32_t first, std::uint32_t count, std::uint32_t class_index)
        : first_attribute(first), attribute_count(count), class_index_plus_one(class_index) {}
    std::uint32_t first_attribute;
    std::uint32_t attribute_count;
    std::uint32_t class_index_plus_one;
    friend class ElementData;
  };

  ElementData() : attribute_count_(0), inlining_ignored(false) {}
  ElementData(QualifiedName element_name, bool ignored)
      : name(element_name), attribute_count_(0), inlining_ignored(ignored) {}
  // All fields at once: the count and the flag share a word, which a later
  // write of the count alone would read back right after these stores.
  ElementData(QualifiedName element_name, bool ignored, Stored stored)
      : name(element_name),
        first_attribute_(stored.first_attribute),
        attribute_count_(stored.attribute_count),
        inlining_ignored(ignored),
        class_index_(stored.class_index_plus_one) {}

  QualifiedName name;

 private:
  friend class Document;
  std::uint32_t first_attribute_ = 0;
  std::uint32_t attribute_count_ : 31;

 public:
  // The element carried data-morvane="ignore" when it was created.
  bool inlining_ignored : 1;

  [[nodiscard]] std::size_t attribute_count() const { return attribute_count_; }
  [[nodiscard]] bool has_class() const { return class_index_ != 0; }

 private:
  std::uint32_t class_index_ = 0;  // 1 + the index in Document's class values; 0: none
};

struct NodeData {
  struct Document {};
  // The name and identifiers as parsed, one after the other in one text;
  // each empty when absent or empty (the DOM makes no difference either).
  // The identifiers decide the rendering mode, so they are written back.
  class Doctype {
   public:
    Doctype() = default;
    Doctype(TextView all, std::size_t name_size, std::size_t public_size)
        : all_(all), name_size_(static_cast<std::uint32_t>(name_size)), public_size_(static_cast<std::uint32_t>(public_size)) {}
    [[nodiscard]] std::string_view name() const { return all_.view().substr(0, name_size_); }
    [[nodiscard]] std::string_view public_id() const { return all_.view().substr(name_size_, public_size_); }
    [[nodiscard]] std::string_view system_id() const { return all_.view().substr(name_size_ + public_size_); }

   private:
    TextView all_;
    std::uint32_t name_size_ = 0;
    std::uint32_t public_size_ = 0;
  };
  struct Text {
    TextView text;
    // Bytes of the document's text store reserved right after `text`, so
    // that text merged into it again and again grows in place.
    std::uint32_t room = 0;
  };
  struct Comment {
    TextView text;
  };
  using Element = ElementData;
  // The target and the data, one after the other in one text.
  class ProcessingInstruction {
   public:
    ProcessingInstruction() = default;
    ProcessingInstruction(TextView all, std::size_t target_size)
        : all_(all), target_size_(static_cast<std::uint32_t>(target_size)) {}
    [[nodiscard]] std::string_view target() const { return all_.view().substr(0, target_size_); }
    [[nodiscard]] std::string_view data() const { return all_.view().substr(target_size_); }

   private:
    TextView all_;
    std::uint32_t target_size_ = 0;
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

struct Node {
  NodeData data;
  OptionalNodeId parent;
  OptionalNodeId next_sibling;
  OptionalNodeId previous_sibling;
  OptionalNodeId first_child;
  OptionalNodeId last_child;
};

// Every payload fits in 24 bytes at 4-byte alignment, so the variant takes
// 28 and a node 48: a cache line holds one node and a third of the next.
static_assert(sizeof(ElementData) == 24);
static_assert(sizeof(Attribute) == 24);
static_assert(sizeof(NodeData) == 28);
static_assert(sizeof(Node) == 48);

}  // namespace morvane::html
