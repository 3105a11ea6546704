#pragma once
// The class and id names that every element a selector matches must carry,
// read straight from the selector text without parsing it: those written as
// plain ASCII identifiers in its compounds, outside every block (a :not()
// argument, an attribute selector), string and comment. A selector with such
// a name that no element carries matches nothing, so it need not be parsed.
// The names of a text that does not parse are of no consequence: it matches
// nothing either.

#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane::css {

struct RequiredName {
  enum class Kind : bool { Class, Id };
  Kind kind;
  std::string_view name;  // a view into the selector text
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

  // Past the string, comment or escape starting at at_, or false when the
  // text ends inside it.
  [[nodiscard]] bool skip_opaque();

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  char closers_[kMaxDepth] = {};
};

}  // namespace morvane::css
