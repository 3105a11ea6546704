#pragma once
// The selector-matching caches of one inlining call: element sibling
// positions for the positional pseudo-classes, filled on first use one whole
// sibling run at a time, and the matcher's reusable frame stack. The
// document is not changed while rules are matched, so a cached position
// stays valid for the whole call.

#include <cstdint>
#include <vector>

#include "css/selector_matcher.h"
#include "html/document/document.h"
#include "html/element/element.h"

namespace morvane::html {

class SelectorCaches {
 public:
  explicit SelectorCaches(const Document& document);

  [[nodiscard]] std::vector<css::MatchFrame<Element>>& match_stack() { return stack_; }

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
};

}  // namespace morvane::html
