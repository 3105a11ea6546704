#pragma once
// libidn2 is opened on first use instead of being linked: the add-on then
// loads on machines without it, and only URLs whose host is an
// international domain name need it. idn2_library.cpp defines each idn2_*
// function the URL parser calls as a forwarder into the opened library.

#include <expected>
#include <string_view>

namespace morvane::url {

// Opens libidn2 once (thread-safe) and says whether it could be loaded. The
// error text is description(ParseError::IdnaUnavailable).
[[nodiscard]] std::expected<void, std::string_view> idn2_library();

}  // namespace morvane::url
