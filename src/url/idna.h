#pragma once
// Domain to ASCII for domains with non-ASCII code points: UTS #46 processing
// through libidn2, configured as close to the URL Standard's settings as the
// library allows (non-transitional, NFC input, no STD3 rules). ASCII-only
// domains never come here: the host parser lowercases them itself.

#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace morvane::url {

// Appends the ASCII form of `domain` (valid UTF-8) to `out`. Fails with
// ParseError::IdnaError when UTS #46 processing reports an error, and with
// ParseError::IdnaUnavailable when libidn2 cannot be loaded.
[[nodiscard]] std::expected<void, ParseError> domain_to_ascii(std::string_view domain,
                                                              std::string& out);

}  // namespace morvane::url
