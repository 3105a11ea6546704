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
#include "css/selector_matcher.h"
#include "html/iter/compound_filter.h"
#include "html/iter/document_summary.h"
#include "html/iter/selector_caches.h"

namespace morvane::html {

struct SelectorSyntaxError {};

// Iterates Document::elements, handing out each element that one of the
// list's selectors matches, once. Borrows the document and the caches.
class Select {
 public:
  // The next matching element, or nothing once the element list is done.
  // Throws InternalError when an element id names a non-element node.
  [[nodiscard]] std::optional<Element> next();
  // The first selector's specificity, whichever selector matched.
  [[nodiscard]] css::Specificity specificity() const { return specificity_; }

 private:
  friend std::expected<Select, SelectorSyntaxError> select(const Document&, std::string_view, SelectorCaches&);
  Select(const Document& document, css::ParsedSelectorList selectors, SelectorCaches& caches);

  // A selector of the list that the document summary did not rule out.
  struct Candidate {
    std::uint32_t selector;  // index into selectors_.selectors()
    CompoundFilter filter;  // of its subject compound
  };

  [[nodiscard]] bool decide(const Candidate& candidate, const Element& element,
                            css::SelectorMatcher<Element, SelectorCaches>& matcher) const;

  const Document* document_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  const ElementKeys* keys_;  // the summary's, one per element of the list
  css::ParsedSelectorList selectors_;
  std::vector<Candidate> candidates_;  // in list order
  // By component index: the filter of the compound starting there, for the
  // matcher's steps to the left of the subject.
  std::vector<CompoundFilter> compound_filters_;
  SelectorCaches* caches_;
  css::Specificity specificity_;
};

// Parses `selector_text` and returns the iterator, or the syntax error.
[[nodiscard]] std::expected<Select, SelectorSyntaxError> select(const Document& document,
                                                                std::string_view selector_text,
                                                                SelectorCaches& caches);

// Fills the name handles of a parsed list with the document's atoms (names
// the document never interned match nothing), the class bloom bits and the
// id and class hashes. select() does this once per list.
void resolve_selector_names(css::ParsedSelectorList& list, const Document& document);

}  // namespace morvane::html
