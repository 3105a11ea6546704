#pragma once
// One blocking HTTP(S) GET of a remote stylesheet.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "lib/inline_error.h"

namespace morvane {

// The PEM bundle of public root certificates that remote fetches trust,
// embedded at build time (generated source). The OS store is never used.
[[nodiscard]] std::string_view builtin_root_certificates();

struct HttpFetchSettings {
  // Bounds the wait for the response head, and separately the reading of
  // the body once the head is in.
  std::chrono::milliseconds timeout{30'000};
  // PEM certificates that TLS servers must chain to.
  std::string_view trusted_certificates = builtin_root_certificates();
};

// GETs `location` with only "accept: */*" added, follows at most 10
// redirects, and returns the body of whatever response arrives (any status)
// decoded as UTF-8 with U+FFFD for invalid sequences. Every client failure is
// an InlineError::Fetch carrying `location`.
[[nodiscard]] std::expected<std::string, InlineError> http_fetch(std::string_view location,
                                                                 const HttpFetchSettings& settings = {});

}  // namespace morvane
