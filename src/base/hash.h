#pragma once
// The one 64-bit text hash (XXH3): fast and well spread, for the keys that
// selection, class filters and per-call tables are built on.

#include <cstdint>
#include <string_view>

namespace morvane::base {

[[nodiscard]] std::uint64_t hash_text(std::string_view text);

}  // namespace morvane::base
