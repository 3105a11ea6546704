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
#include <string>
#include <string_view>
#include <vector>

#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "html/document/document.h"
#include "html/element/element.h"
#include "html/iter/candidates.h"
#include "html/iter/element_index.h"
#include "html/iter/indexed_element.h"

namespace morvane::html {

// How a selection tries one selector of its list: kept here so that the
// plans of one selection are stored where the last one left them.
struct SelectorPlan {
  // The selector as its candidates are tested: without a component that
  // every candidate is known to match.
  css::ComplexSelector tested;
  // Every element the selector can match, in position order, and the
  // cursor over them.
  Candidates candidates;
  AncestorFilter required;  // keys of the compounds that must match ancestors
  // Nothing is left to test: every candidate matches.
  bool all_match = false;

  static constexpr std::uint32_t kDone = Candidates::kDone;
  [[nodiscard]] std::uint32_t position() { return candidates.peek(); }
};

// The document's handles of the names that selectors use (css::kUnresolvedName
// for a name the document never interned), each looked up once per call:
// stylesheets name the same few elements and attributes over and over.
class NameHandles {
 public:
  [[nodiscard]] std::uint32_t of(std::string_view name, const Document& document);

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;  // of the name in texts_
    std::uint32_t length = 0;
    std::uint32_t handle = 0;
    bool used = false;
  };
  void grow();
  std::vector<Slot> slots_;  // open addressing, at most half full
  std::size_t used_ = 0;
  std::string texts_;  // the names, laid end to end
};

class SelectorCaches {
 public:
  explicit SelectorCaches(const Document& document);

  [[nodiscard]] std::vector<css::MatchFrame<Element>>& match_stack() { return stack_; }
  [[nodiscard]] std::vector<css::MatchFrame<IndexedElement>>& indexed_match_stack() { return indexed_stack_; }

  [[nodiscard]] css::SelectorParseScratch& parse_scratch() { return parse_scratch_; }
  [[nodiscard]] NameHandles& name_handles() { return name_handles_; }

  // Storage for a selection's plans, empty, and back once it is done with
  // it: one selection after another reuses the same block.
  [[nodiscard]] std::vector<SelectorPlan> take_plans() {
    std::vector<SelectorPlan> plans = std::move(spare_plans_);
    plans.clear();
    return plans;
  }
  void recycle_plans(std::vector<SelectorPlan>&& plans) {
    if (plans.capacity() > spare_plans_.capacity()) spare_plans_ = std::move(plans);
  }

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
  std::vector<css::MatchFrame<IndexedElement>> indexed_stack_;
  std::optional<ElementIndex> index_;
  css::SelectorParseScratch parse_scratch_;
  std::vector<SelectorPlan> spare_plans_;
  NameHandles name_handles_;
};

}  // namespace morvane::html
