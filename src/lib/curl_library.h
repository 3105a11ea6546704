#pragma once
// libcurl is opened on first use instead of being linked: the add-on then
// loads on machines without it, and only fetches of http: and https:
// stylesheets need it. curl_library.cpp defines each curl_* function the
// core calls as a forwarder into the opened library.

#include <expected>
#include <string_view>

#include "inliner/inline_error.h"

namespace morvane {

// Opens libcurl once (thread-safe) and says whether it could be loaded. The
// error text names the library file and the package that provides it.
[[nodiscard]] std::expected<void, std::string_view> curl_library();

// What a remote fetch of `location` needs before it starts: libcurl, and
// libidn2 when the location's host is an international domain name. The
// error is an InlineError::Fetch for `location` naming the missing library.
[[nodiscard]] std::expected<void, InlineError> check_http_fetch_libraries(std::string_view location);

}  // namespace morvane
