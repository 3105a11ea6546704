#pragma once
// The WHATWG URL parser: the basic URL parser with an optional base, and the
// serialization of the result.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::url {

// Why a string is not a valid URL. `description` gives the fixed texts the
// inliner reports ("empty host", "invalid port number", ...).
enum class ParseError : std::uint8_t {
  EmptyHost,
  IdnaError,
  // The host needs libidn2, which could not be loaded.
  IdnaUnavailable,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  RelativeUrlWithCannotBeABaseBase,
  SetHostOnCannotBeABaseUrl,
  Overflow,
};

// "empty host", "invalid international domain name", "invalid port number",
// for IdnaUnavailable a text naming libidn2's file and package,
// "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
// "relative URL without a base", "relative URL with a cannot-be-a-base base",
// "a cannot-be-a-base URL doesn’t have a host to set",
// "URLs more than 4 GB are not supported".
[[nodiscard]] std::string_view description(ParseError error);

// A parsed URL. It keeps its serialization and the offsets of its
// components inside it.
class Url {
 public:
  // The whole serialization ("href").
  [[nodiscard]] std::string_view href() const { return serialization_; }
  // The scheme, without the ":".
  [[nodiscard]] std::string_view scheme() const;
  [[nodiscard]] std::string_view username() const;
  [[nodiscard]] std::string_view password() const;
  // The serialized host (IPv6 in brackets), empty when there is none.
  [[nodiscard]] std::string_view host() const;
  [[nodiscard]] bool has_host() const;
  [[nodiscard]] std::optional<std::uint16_t> port() const;
  // The serialized path (an opaque path as is).
  [[nodiscard]] std::string_view pathname() const;
  // Including the leading "?" / "#", empty when absent or empty.
  [[nodiscard]] std::string_view search() const;
  [[nodiscard]] std::string_view hash() const;
  [[nodiscard]] bool has_opaque_path() const;

  // True for the special schemes (ftp, file, http, https, ws, wss).
  [[nodiscard]] bool is_special() const { return special_; }

 private:
  friend class Parser;
  // The serialization; every component is a range of it.
  std::string serialization_;
  // Offsets into serialization_. Without a host, username_end_, host_start_
  // and host_end_ all sit just after the ':' of the scheme.
  std::uint32_t scheme_end_ = 0;      // index of ':'
  std::uint32_t username_end_ = 0;    // ':' before the password, '@', or host_start_
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t pathname_start_ = 0;  // after the "/." that guards a path starting "//"
  std::uint32_t search_start_ = 0;    // the '?', or hash_start_ when there is no query
  std::uint32_t hash_start_ = 0;      // the '#', or the size when there is no fragment
  std::optional<std::uint16_t> port_;
  bool special_ = false;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool has_search_ = false;
  bool has_hash_ = false;
};

// Parses `input` against an optional `base` (the basic URL parser with no
// state override).
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace morvane::url
