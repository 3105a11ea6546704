#pragma once
// The selector-matching caches of one inlining call: the element index that
// selections take their candidates from, built by the first selection,
// element sibling positions for the positional pseudo-classes, filled on
// first use one whole sibling run at a time, the matcher's reusable frame
// stack and the selector parser's working storage. The document is not
// changed while rules are matched, so the index and a cached position stay
// valid for the whole call.

#include <cstdint>
#include <optional>
#include <vector>

#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/element_index.h"

namespace morvane::html {

class SelectorCaches {
 public:
  explicit SelectorCaches(const Document& document);

  [[nodiscard]] std::vector<css::MatchFrame<Element>>& match_stack() { return stack_; }

  [[nodiscard]] css::SelectorParseScratch& parse_scratch() { return parse_scratch_; }

  // Built on first use, from the document as it is then.
  [[nodiscard]] const ElementIndex& index() {
    if (!index_) index_.emplace(*document_);
    return *index_;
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
  std::optional<ElementIndex> index_;
  css::SelectorParseScratch parse_scratch_;
};

}  // namespace morvane::html
