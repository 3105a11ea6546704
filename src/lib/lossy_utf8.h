#pragma once
// Turns bytes into valid UTF-8 text: every ill-formed sequence becomes
// U+FFFD, one replacement per maximal ill-formed subpart (the WHATWG
// decoder's rule). Valid input is returned as is, without a copy.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The length of the longest valid UTF-8 prefix of `bytes`.
[[nodiscard]] std::size_t valid_utf8_prefix(std::string_view bytes);

[[nodiscard]] std::string into_valid_utf8(std::string bytes);

}  // namespace morvane
