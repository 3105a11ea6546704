// What the inliner relies on: resolving stylesheet hrefs against a base URL,
// what parses as absolute on its own, and the fixed error descriptions.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using morvane::url::ParseError;
using morvane::url::parse;

struct Resolution {
  std::string_view base;
  std::string_view href;
  std::string_view expected;
};

TEST(Url, ResolvesHrefsAgainstBase) {
  // The trailing slash on each base matters: the last path segment is replaced on resolving, so
  // "/css/" keeps its directory. A leading "/" keeps scheme, host and port (8443 survives), while
  // a leading "//" keeps the scheme alone.
  const Resolution cases[] = {
      {"https://example.com/css/", "main.css", "https://example.com/css/main.css"},
      {"https://example.com/css/", "/main.css", "https://example.com/main.css"},
      {"https://example.com/css/", "./a.css", "https://example.com/css/a.css"},
      {"https://example.com/css/", "../x.css", "https://example.com/x.css"},
      {"https://example.com:8443/css/", "/main.css", "https://example.com:8443/main.css"},
      {"https://example.com/css/", "//cdn.example.org/a.css", "https://cdn.example.org/a.css"},
      {"file:///srv/site/", "a.css", "file:///srv/site/a.css"},
      {"file:///srv/site/", "../x.css", "file:///srv/x.css"},
  };
  for (const auto& c : cases) {
    const auto base = parse(c.base);
    // This must be a fatal assertion, since the next line dereferences base. It also means that
    // the first base that fails to parse stops the remaining rows.
    ASSERT_TRUE(base) << c.base;
    const auto url = parse(c.href, &*base);
    ASSERT_TRUE(url) << c.href << " against " << c.base << ": " << description(url.error());
    EXPECT_EQ(url->href(), c.expected) << c.href << " against " << c.base;
  }
}

// One letter before a colon is a valid scheme, so a Windows path parses without a base. Code that
// accepts both paths and URLs cannot rely on a parse failure to tell them apart.
TEST(Url, DriveLetterLooksLikeAScheme) {
  const auto url = parse("c:/styles/a.css");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "c");
  EXPECT_FALSE(url->has_host());
  EXPECT_EQ(url->pathname(), "/styles/a.css");
  EXPECT_EQ(url->href(), "c:/styles/a.css");
}

TEST(Url, ComponentsOfAFullUrl) {
  // Scheme and host are lower-cased. In the path "." is dropped and ".." removes "b", leaving
  // "/a/c". Port 8080 stays because it is not the https default, 443.
  const auto url = parse("HTTPS://u:p@Example.COM:8080/a/./b/../c?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://u:p@example.com:8080/a/c?q=1#frag");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->pathname(), "/a/c");
  // search() and hash() keep their leading "?" and "#", whereas scheme() comes without its colon.
  EXPECT_EQ(url->search(), "?q=1");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
}

// The ASCII fast path, libidn2, and the label-by-label fallback for what
// libidn2 alone would reject (hyphen rules and DNS lengths on ASCII labels).
TEST(Url, HostsToAscii) {
  // Seventy characters exceed the 63 that DNS allows in a label, yet the label is expected to come
  // through unchanged.
  const std::string long_label(70, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"EXAMPLE.com", "example.com"},
      {"xn--A.com", "xn--a.com"},
      {"Fa\xC3\x9F.de", "xn--fa-hia.de"},
      {"-x.fa\xC3\x9F.de", "-x.xn--fa-hia.de"},
      {"ab--c.fa\xC3\x9F\xE3\x80\x82" "de", "ab--c.xn--fa-hia.de"},
      {long_label + ".fa\xC3\x9F.de", long_label + ".xn--fa-hia.de"},
      {"0x7f.1", "127.0.0.1"},
      {"%30%78%37%66.1", "127.0.0.1"},
      {"[0:0:0:0:0:ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
  };
  for (const auto& [input, host] : cases) {
    const auto url = parse("https://" + input + "/");
    ASSERT_TRUE(url) << input << ": " << description(url.error());
    EXPECT_EQ(url->host(), host) << input;
  }
}

struct Failure {
  std::string_view input;
  std::string_view base;  // empty: no base
  ParseError error;
};

TEST(Url, FailuresMapToTheirErrors) {
  // Several rows sit just past a limit: 65536 is one above the largest port, and 256 one above the
  // largest IPv4 byte. "%25" decodes to a percent sign, which a domain may not contain. In the
  // last row the non-ASCII label takes the host off the ASCII fast path, so "xn--a" is rejected
  // here although HostsToAscii accepts it before ".com".
  const Failure cases[] = {
      {"not a url", "", ParseError::RelativeUrlWithoutBase},
      {"main.css", "mailto:someone@example.com", ParseError::RelativeUrlWithCannotBeABaseBase},
      {"http://", "", ParseError::EmptyHost},
      {"http://user@/x", "", ParseError::EmptyHost},
      {"http://example.com:65536/", "", ParseError::InvalidPort},
      {"http://example.com:8o/", "", ParseError::InvalidPort},
      {"http://1.2.3.256/", "", ParseError::InvalidIpv4Address},
      {"http://[1::2::3]/", "", ParseError::InvalidIpv6Address},
      {"http://exa<mple.com/", "", ParseError::InvalidDomainCharacter},
      {"http://exa%25mple.com/", "", ParseError::InvalidDomainCharacter},
      {"http://xn--a.\xC3\x9F/", "", ParseError::IdnaError},
  };
  for (const auto& c : cases) {
    // The initial error is only a placeholder: it is either overwritten by the parse below or
    // never looked at, because an empty c.base passes a null pointer.
    std::expected<morvane::url::Url, ParseError> base = std::unexpected(ParseError::Overflow);
    if (!c.base.empty()) {
      base = parse(c.base);
      ASSERT_TRUE(base) << c.base;
    }
    const auto url = parse(c.input, c.base.empty() ? nullptr : &*base);
    // The streamed message is evaluated only when the assertion fails, that is, when url holds a
    // value, so href() is not reached on an error.
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.error) << c.input << ": got \"" << description(url.error()) << "\", want \""
                                    << description(c.error) << "\"";
  }
}

TEST(Url, Descriptions) {
  // Texts are compared byte for byte, including the typographic apostrophe written as E2 80 99.
  // SetHostOnCannotBeABaseUrl and Overflow have no row in the failure table above, so this is
  // where they are covered.
  const std::pair<ParseError, std::string_view> cases[] = {
      {ParseError::EmptyHost, "empty host"},
      {ParseError::IdnaError, "invalid international domain name"},
      {ParseError::InvalidPort, "invalid port number"},
      {ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {ParseError::InvalidDomainCharacter, "invalid domain character"},
      {ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {ParseError::RelativeUrlWithCannotBeABaseBase, "relative URL with a cannot-be-a-base base"},
      {ParseError::SetHostOnCannotBeABaseUrl, "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set"},
      {ParseError::Overflow, "URLs more than 4 GB are not supported"},
  };
  for (const auto& [error, text] : cases)
    EXPECT_EQ(description(error), text);
}

}  // namespace
