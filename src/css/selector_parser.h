#pragma once
// Parses a selector text in the accepted dialect: combinators, type
// selectors with the any-namespace and no-namespace forms, ids, classes,
// attribute selectors with the i/s flags, the grammar's pseudo-classes
// (positional, root, empty, scope, nth-*, not(), host()) and the system's
// own pseudo-classes. Everything else, pseudo-elements included, is a syntax
// error.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "css/selector.h"
#include "css/specificity.h"

namespace morvane::css {

// Where parsing gave up. Callers only tell success from failure.
struct SelectorParseError {
  std::size_t position = 0;
};

// `:not()`/`:host()` nested deeper than this is rejected, which bounds the
// matcher's recursion.
inline constexpr std::size_t kMaxSelectorNesting = 32;

// Working storage of the parser, reused from one parse to the next so that
// parsing a selector costs no allocation beyond the list it returns. One per
// thread of use; its contents mean nothing between parses.
class SelectorParseScratch {
 public:
  SelectorParseScratch() : levels_(kMaxSelectorNesting + 2) {}

  // Hands a list that is no longer used back, so that the next parse fills
  // its storage instead of allocating its own.
  void recycle(ParsedSelectorList&& list) {
    if (list.text_capacity_ > spare_.text_capacity_) spare_ = std::move(list);
  }

 private:
  friend class SelectorParser;
  ParsedSelectorList spare_;
  struct Counted {
    ComplexSelector selector;
    SpecificityCounts counts;
  };
  // One nesting level: the compounds of the complex selector being read,
  // left to right, before they are stored right to left, and the selectors
  // of the list being read at this level.
  struct Level {
    std::vector<Component> components;
    std::vector<std::uint32_t> compound_starts;
    std::vector<Combinator> combinators;
    std::vector<Counted> list;
  };
  std::vector<Level> levels_;  // by nesting depth; never resized
};

[[nodiscard]] std::expected<ParsedSelectorList, SelectorParseError> parse_selector_list(std::string_view text);

// The system's own pseudo-class of that name (in any case), if it is one.
[[nodiscard]] std::optional<PseudoClass> system_pseudo_class_named(std::string_view name);

// The list parse_selector_list reads, for a text that is one complex
// selector of type selectors, "*", ids, classes, pseudo-classes without
// arguments and combinators over ASCII identifiers (most selectors of real
// stylesheets), read without the CSS tokenizer; nothing for any other text,
// whether it parses or not.
[[nodiscard]] std::optional<ParsedSelectorList> parse_simple_selector_list(std::string_view text,
                                                                          SelectorParseScratch& scratch);
[[nodiscard]] std::expected<ParsedSelectorList, SelectorParseError> parse_selector_list(
    std::string_view text, SelectorParseScratch& scratch);

}  // namespace morvane::css
