#pragma once
// The 64-bit hash that the element index keys ids and class names by, for
// any text that wants a fast, well-spread hash.

#include <cstdint>
#include <string_view>

namespace morvane::html {

[[nodiscard]] std::uint64_t key_hash(std::string_view text);

}  // namespace morvane::html
