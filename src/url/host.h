#pragma once
// The host parser and serializer: domains (through domain to ASCII), IPv4
// addresses (with the ends-in-a-number rule), IPv6 addresses and opaque hosts.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace morvane::url {

// Host-parses `input` (non-empty unless `is_opaque`; no tab or newline) and
// appends the serialized host to `out`. `is_opaque` is true for URLs that are
// not special. On failure `out` may hold a partial host.
[[nodiscard]] std::expected<void, ParseError> parse_host(std::string_view input, bool is_opaque,
                                                         std::string& out);

}  // namespace morvane::url
