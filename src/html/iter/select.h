#pragma once
// The elements of a document that a selector list matches, in creation
// order, with the specificity of the list's first selector.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "css/selector.h"
#include "css/specificity.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/selector_caches.h"

namespace morvane::html {

// Per-call caches shared by every selector test of one inlining call
// (sibling positions for the positional pseudo-classes). Defined with the
// matcher.
class SelectorCaches;

struct SelectorSyntaxError {};

// Iterates Document::elements, handing out each element that one of the
// list's selectors matches, once. Borrows the document and the caches.
class Select {
 public:
  // The cheapest decisive test of a selector's subject compound (an id, a
  // class or a type), checked inline before the full matcher runs; when the
  // selector is nothing but that one test, its answer is final.
  struct SubjectKey {
    enum class Kind : std::uint8_t { None, LocalName, Id, Class } kind = Kind::None;
    bool is_whole_selector = false;
    std::uint32_t html_handle = 0;   // LocalName: lower-cased, for HTML elements
    std::uint32_t other_handle = 0;  // LocalName: as written, for the others
    std::uint64_t class_bits = 0;    // Class
    std::string_view value;          // Id, Class
  };

  // The next matching element, or nothing once the element list is done.
  // Throws InternalError when an element id names a non-element node.
  [[nodiscard]] std::optional<Element> next();
  // The first selector's specificity, whichever selector matched.
  [[nodiscard]] css::Specificity specificity() const { return specificity_; }

 private:
  friend std::expected<Select, SelectorSyntaxError> select(const Document&, std::string_view, SelectorCaches&);
  Select(const Document& document, css::ParsedSelectorList selectors, SelectorCaches& caches);

  const Document* document_;
  std::size_t position_ = 0;
  css::ParsedSelectorList selectors_;
  std::vector<SubjectKey> keys_;  // one per top-level selector
  SelectorCaches* caches_;
  css::Specificity specificity_;
};

// Parses `selector_text` and returns the iterator, or the syntax error.
[[nodiscard]] std::expected<Select, SelectorSyntaxError> select(const Document& document,
                                                                std::string_view selector_text,
                                                                SelectorCaches& caches);

// Fills the name handles of a parsed list with the document's atoms (names
// the document never interned match nothing) and the class bloom bits.
// select() does this once per list.
void resolve_selector_names(css::ParsedSelectorList& list, const Document& document);

}  // namespace morvane::html
