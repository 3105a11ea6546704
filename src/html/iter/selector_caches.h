#pragma once
// The selector-matching caches of one inlining call: element sibling
// positions for the positional pseudo-classes, filled on first use one whole
// sibling run at a time, the matcher's reusable frame stack, the selector
// parser's working storage, and the document summary that lets selections skip what cannot match. The
// document is not changed while rules are matched, so a cached position or
// summary stays valid for the whole call.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/compound_filter.h"
#include "html/iter/document_summary.h"

namespace morvane::html {

class SelectorCaches {
 public:
  explicit SelectorCaches(const Document& document);

  [[nodiscard]] std::vector<css::MatchFrame<Element>>& match_stack() { return stack_; }

  [[nodiscard]] css::SelectorParseScratch& parse_scratch() { return parse_scratch_; }

  // The running selection's filters, by the component index where each
  // compound starts (an empty filter where there is none); the selection
  // sets them each time it resumes matching.
  void set_compound_filters(std::span<const CompoundFilter> filters) { compound_filters_ = filters; }
  // False only when the compound that starts at component `first` cannot
  // match `element`: the matcher then skips the compound's full test.
  [[nodiscard]] bool compound_may_match(std::uint32_t first, const Element& element) const {
    const std::size_t id = element.node_id().value();
    if (first >= compound_filters_.size() || !summary_ || id >= summary_->element_facts_count()) return true;
    return compound_filters_[first].passes(summary_->facts(element.node_id()));
  }

  // Built on first use, from the document as it is then.
  [[nodiscard]] const DocumentSummary& summary() {
    if (!summary_) summary_.emplace(*document_);
    return *summary_;
  }

  [[nodiscard]] css::SiblingPositions sibling_positions(const Element& element) {
    const std::size_t index = element.node_id().value();
    if (index < positions_.size() && positions_[index].index != 0) [[likely]]
      return positions_[index];
    fill_sibling_run(element);
    return positions_[index];
  }

 private:
  void fill_sibling_run(const Element& element);
  // Open-addressed counts per element type within one sibling run; a slot
  // belongs to the current run only when its stamp matches, so starting a
  // run costs nothing.
  struct TypeSlot {
    QualifiedName name;
    std::uint32_t count = 0;
    std::uint32_t stamp = 0;
  };
  std::uint32_t& type_count(const QualifiedName& name);

  const Document* document_;
  std::vector<css::SiblingPositions> positions_;  // by NodeId value; allocated on first use
  std::vector<TypeSlot> types_;
  std::uint32_t stamp_ = 0;
  std::vector<css::MatchFrame<Element>> stack_;
  std::optional<DocumentSummary> summary_;
  css::SelectorParseScratch parse_scratch_;
  std::span<const CompoundFilter> compound_filters_;
};

}  // namespace morvane::html
