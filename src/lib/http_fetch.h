#pragma once
// One HTTP(S) GET of a remote stylesheet, bounded in time and size and
// cancellable while it waits.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "inliner/inline_error.h"
#include "lib/cancel_flag.h"
#include "lib/stylesheet_size_limit.h"

namespace morvane {

// The PEM bundle of public root certificates that remote fetches trust,
// embedded at build time (generated source). The OS store is never used.
[[nodiscard]] std::string_view builtin_root_certificates();

struct HttpFetchSettings {
  // Bounds, for the whole fetch, the time spent waiting for response heads
  // (every redirect and interim 1xx response together, from the first
  // request on), and separately the time spent reading the final body.
  std::chrono::milliseconds timeout{30'000};
  // A larger final body is a failure, found from Content-Length where the
  // server sends one, else once the bytes read pass it.
  std::size_t max_body_bytes = max_stylesheet_bytes;
  // PEM certificates that TLS servers must chain to.
  std::string_view trusted_certificates = builtin_root_certificates();
};

// GETs `location` with only "accept: */*" added, follows at most 10
// redirects, and returns the final response's body decoded as UTF-8 with
// U+FFFD for invalid sequences. A final status outside 200-299 is a failure
// ("HTTP status 404 for url (...)"). Every failure is an InlineError::Fetch
// carrying `location`, except that a set `cancel` ends the fetch, within
// about 50 ms even while the server is silent, with InlineError::Cancelled.
[[nodiscard]] std::expected<std::string, InlineError> http_fetch(std::string_view location,
                                                                 const HttpFetchSettings& settings = {},
                                                                 const CancelFlag* cancel = nullptr);

}  // namespace morvane
