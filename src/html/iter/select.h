#pragma once
// The elements of a document that a selector list matches, in creation
// order, with the specificity of the list's first selector.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "css/selector.h"
#include "css/selector_matcher.h"
#include "css/specificity.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/ancestor_filter.h"
#include "html/iter/element_index.h"
#include "html/iter/indexed_element.h"
#include "html/iter/selector_caches.h"

namespace morvane::html {

struct SelectorSyntaxError {};

// Hands out each element of Document::elements that one of the list's
// selectors matches, once, in creation order. Each selector is tried only on
// the candidates of its subject compound's most selective key (an id, a
// class, a local name or an attribute name, from the call's element index:
// the shortest of their lists), or on every element when that compound has
// none; when a compound that must match an ancestor has a much shorter list,
// only the candidates inside the subtrees of its elements. A candidate whose
// ancestor filter lacks a key of a compound left of a descendant or child
// combinator is passed over before its node is read, and a selector with a
// compound that nothing can match (a name no element has, a state
// pseudo-class) is not tried at all; a candidate is not tested again on the
// id, class or type whose list it came from, nor on an ancestor that the
// subtree it lies in already gives it. What is handed out, and in which
// order, is what testing every element would hand out. Borrows the document
// and the caches.
class Select {
 public:
  // The next matching element, or nothing once the candidates are done.
  [[nodiscard]] std::optional<Element> next() {
    if (matched_cursor_ < matched_size_) [[likely]]
      return element_at(matched_[matched_cursor_++]);
    return next_slowly();
  }
  // The first selector's specificity, whichever selector matched.
  [[nodiscard]] css::Specificity specificity() const { return specificity_; }

  Select(Select&&) noexcept = default;
  Select& operator=(Select&&) = delete;
  // Gives the storage of the parsed list and the plans back to the caches.
  ~Select() {
    caches_->parse_scratch().recycle(std::move(selectors_));
    caches_->recycle_plans(std::move(plans_));
  }

 private:
  friend std::expected<Select, SelectorSyntaxError> select(const Document&, std::string_view, SelectorCaches&);
  Select(const Document& document, css::ParsedSelectorList selectors, SelectorCaches& caches);

  using Plan = SelectorPlan;

  // Whether the selector of `plan` matches the element at `position`.
  [[nodiscard]] bool matches(const Plan& plan, std::uint32_t position,
                             css::SelectorMatcher<IndexedElement, IndexedMatchCaches>& matcher) const {
    // Most candidates of a selector with combinators fail here, on their
    // ancestor filter, without their node being read.
    if (plan.all_match) return true;
    if (!plan.required.empty() && !index_->ancestors_have_all(position, plan.required)) return false;
    // The index checked that every listed id is an element.
    return matcher.matches(plan.tested, IndexedElement(*document_, *index_, position));
  }

  [[nodiscard]] Element element_at(std::uint32_t position) const {
    const NodeId id = document_->elements[position];
    return Element(*document_, id, (*document_)[id]);
  }
  // next() once the matched batch is used up.
  [[nodiscard]] std::optional<Element> next_slowly();
  // Refills the matched batch from the candidates of the only plan; false
  // when none is left.
  bool fill_matched(Plan& plan);
  // Fills the passed batch from the candidates of the only plan; false when
  // none is left.
  bool fill_passed(Plan& plan);

  const Document* document_;
  SelectorCaches* caches_;
  const ElementIndex* index_;
  css::ParsedSelectorList selectors_;
  std::vector<Plan> plans_;  // the selectors that can match anything, in list order
  css::Specificity specificity_;
  // With one plan, its candidates go through two batches, in position
  // order: those that have the ancestor keys it requires (the filters read
  // in a run, later ones fetched ahead, and only the nodes of candidates
  // that pass fetched), then those of them that match, which next() hands
  // out one by one.
  static constexpr std::size_t kBatch = 16;
  RequiredWords required_;  // the only plan's required keys, unless it needs no test
  bool prefetch_ = false;   // whether the index and nodes outgrow the caches
  std::uint32_t passed_size_ = 0;
  std::uint32_t matched_size_ = 0;
  std::uint32_t matched_cursor_ = 0;
  std::array<std::uint32_t, kBatch> passed_;
  std::array<std::uint32_t, kBatch> matched_;
};

// Parses `selector_text` and returns the iterator, or the syntax error.
[[nodiscard]] std::expected<Select, SelectorSyntaxError> select(const Document& document,
                                                                std::string_view selector_text,
                                                                SelectorCaches& caches);

// Fills the name handles of a parsed list with the document's atoms (names
// the document never interned match nothing), and the class bloom bits and
// key hashes of its ids and classes. select() does this once per list.
void resolve_selector_names(css::ParsedSelectorList& list, const Document& document);

}  // namespace morvane::html
