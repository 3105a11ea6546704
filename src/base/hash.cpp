/*
 * Hashes text with XXH3, keeping xxhash.h out of the header.
 */
#include "base/hash.h"

#include <xxhash.h>

namespace morvane::base {

// No seed is passed, so equal bytes hash alike across runs.
std::uint64_t hash_text(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

}  // namespace morvane::base
