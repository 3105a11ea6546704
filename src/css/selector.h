#pragma once
// Parsed selectors of the accepted dialect. A list owns one flat array of
// components; each complex selector is a range of it stored right to left
// (the subject compound first), compounds separated by combinator
// components, which is the order the matcher walks them in.
//
// Names and values are views into the list's own text buffer, so a list can
// be moved freely. Element and attribute names carry a handle slot that the
// document layer fills once per selection (its interned name, or
// kUnresolvedName when the document has no such name).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "css/specificity.h"

namespace morvane::css {

// The pseudo-classes the system defines itself (as opposed to the ones the
// selector grammar provides).
enum class PseudoClass : std::uint8_t {
  AnyLink,
  Link,
  Visited,
  Active,
  Focus,
  Hover,
  Enabled,
  Disabled,
  Checked,
  Indeterminate,
};

enum class Combinator : std::uint8_t {
  Descendant,   // whitespace
  Child,        // >
  NextSibling,  // +
  LaterSibling, // ~
};

enum class AttributeOperator : std::uint8_t {
  Equal,      // =
  Includes,   // ~=
  DashMatch,  // |=
  Prefix,     // ^=
  Suffix,     // $=
  Substring,  // *=
};

// How an attribute value compares, as far as the parser can decide it.
enum class AttributeCase : std::uint8_t {
  Sensitive,
  AsciiInsensitive,
  // No flag, no namespace part and a name of the HTML case-insensitive list:
  // insensitive on HTML elements, sensitive on others.
  AsciiInsensitiveIfHtml,
};

// A value test of an attribute selector, with the case already resolved for
// the element at hand.
struct AttributeOperation {
  AttributeOperator op = AttributeOperator::Equal;
  std::string_view value;
  bool case_insensitive = false;
};

inline constexpr std::uint32_t kUnresolvedName = 0xFFFFFFFFu;

// An element or attribute name of a selector: as written and ASCII
// lower-cased, each with its document handle.
struct SelectorName {
  std::string_view as_written;
  std::string_view lower;
  std::uint32_t as_written_handle = kUnresolvedName;
  std::uint32_t lower_handle = kUnresolvedName;
};

enum class ComponentKind : std::uint8_t {
  Combinator,         // ends a compound; `combinator` joins it to the next one leftwards
  LocalName,          // type selector with a name; `name`
  Namespace,          // |name or |*: the element has the empty namespace; `name` holds ""
  Id,                 // `value`, `value_hash`
  Class,              // `value`, `class_bits`, `value_hash`
  AttributeExists,    // `name`, `any_namespace`
  AttributeValue,     // `name`, `any_namespace`, `op`, `value`, `attribute_case`
  FirstChild,
  LastChild,
  OnlyChild,
  FirstOfType,
  LastOfType,
  OnlyOfType,
  Root,               // also :scope (no scope element is ever set)
  Empty,
  NthChild,           // `a`, `b`
  NthLastChild,
  NthOfType,
  NthLastOfType,
  Negation,           // `first`, `count`: a range of ParsedSelectorList::nested
  Host,               // never matches (no shadow hosts); the argument is kept for specificity only
  NonTreeStructural,  // `pseudo_class`
};

struct Component {
  ComponentKind kind = ComponentKind::Combinator;
  Combinator combinator = Combinator::Descendant;
  AttributeOperator op = AttributeOperator::Equal;
  AttributeCase attribute_case = AttributeCase::Sensitive;
  PseudoClass pseudo_class = PseudoClass::AnyLink;
  bool any_namespace = false;  // attribute selector written *|name
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint64_t class_bits = 0;  // bloom bits of a class name, filled at resolution
  std::uint64_t value_hash = 0;  // hash of an id or class name, filled at resolution
  SelectorName name;
  std::string_view value;
};

// A complex selector: components [begin, end) of the list, right to left.
struct ComplexSelector {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  Specificity specificity = 0;
};

class ParsedSelectorList {
 public:
  ParsedSelectorList() = default;
  // A moved-from list is empty and owns no text block.
  ParsedSelectorList(ParsedSelectorList&& other) noexcept
      : selectors_(std::move(other.selectors_)),
        nested_(std::move(other.nested_)),
        components_(std::move(other.components_)),
        text_(std::move(other.text_)),
        text_capacity_(std::exchange(other.text_capacity_, 0)) {
    other.selectors_.clear();
    other.nested_.clear();
    other.components_.clear();
  }
  ParsedSelectorList& operator=(ParsedSelectorList&& other) noexcept {
    if (this != &other) {
      selectors_ = std::move(other.selectors_);
      nested_ = std::move(other.nested_);
      components_ = std::move(other.components_);
      text_ = std::move(other.text_);
      text_capacity_ = std::exchange(other.text_capacity_, 0);
      other.selectors_.clear();
      other.nested_.clear();
      other.components_.clear();
    }
    return *this;
  }

  // The top-level selectors, in text order; never empty for a parsed list.
  [[nodiscard]] std::span<const ComplexSelector> selectors() const { return selectors_; }
  // Selectors of :not() arguments, referenced by Negation components.
  [[nodiscard]] std::span<const ComplexSelector> nested() const { return nested_; }
  [[nodiscard]] std::span<const Component> components() const { return components_; }
  // For name resolution against a document; the structure stays as parsed.
  [[nodiscard]] std::span<Component> components_for_resolution() { return components_; }

 private:
  friend class SelectorParser;
  friend class SelectorParseScratch;
  std::vector<ComplexSelector> selectors_;
  std::vector<ComplexSelector> nested_;
  std::vector<Component> components_;
  // Decoded names and values; a heap block so views survive moves.
  std::unique_ptr<char[]> text_;
  std::size_t text_capacity_ = 0;
};

}  // namespace morvane::css
