#pragma once
// The "!important" marker of a declaration value, as a browser reads it:
// the value's last two component values, white space and comments aside,
// are a "!" and the identifier "important" in any letter case.

#include <cstddef>
#include <string_view>

namespace morvane::css {

struct Importance {
  bool important = false;
  // Where the value ends without the marker: past its last component value
  // before the "!" (white space and comments before the marker go with it).
  // The whole length when the value is not important.
  std::size_t value_end = 0;
};

[[nodiscard]] Importance importance_of(std::string_view value);

// `value` without its marker (the value itself when it is not important).
[[nodiscard]] inline std::string_view without_importance(std::string_view value) {
  return value.substr(0, importance_of(value).value_end);
}

}  // namespace morvane::css
