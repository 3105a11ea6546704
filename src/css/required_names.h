#pragma once
// What every element a selector matches must be, read straight from the
// selector text without parsing it: the classes, ids, local names and
// pseudo-classes written as plain ASCII identifiers in its compounds, outside
// every block (a :not() argument, an attribute selector), string and comment.
// A selector that requires a name no element has, or a state no element is
// in, matches nothing, so it need not be parsed. The names of a text that
// does not parse are of no consequence: it matches nothing either.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::css {

struct RequiredName {
  enum class Kind : std::uint8_t { Class, Id, LocalName, PseudoClass };
  Kind kind;
  std::string_view name;  // a view into the selector text, as written
};

// Hands out the names one by one, left to right; not every required name
// need be found (an escaped one, or one after blocks nested too deep), but
// every name found is required.
class RequiredNames {
 public:
  explicit RequiredNames(std::string_view selector) : text_(selector) {}

  [[nodiscard]] std::optional<RequiredName> next();

 private:
  // Deeper blocks end the reading: what follows them is not known to be at
  // the top level.
  static constexpr std::size_t kMaxDepth = 32;

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  char closers_[kMaxDepth] = {};
};

}  // namespace morvane::css
