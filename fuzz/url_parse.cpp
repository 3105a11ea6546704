// Fuzz target: the URL parser over the hrefs and base URLs that documents
// and callers supply. The input is split at its first NUL byte into an href
// and a base; the base is parsed on its own, and the href both on its own
// and against the base when that parsed. Every URL that parses must
// serialize to ASCII, keep its components consistent with its href, and
// parse again to the same href.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

using morvane::url::Url;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_url(const Url& url) {
  const std::string_view href = url.href();
  for (const char c : href) check(static_cast<unsigned char>(c) < 0x80);
  check(href.starts_with(url.scheme()) && href.substr(url.scheme().size()).starts_with(':'));
  // The path, query and fragment end the serialization, in that order; an
  // empty query or fragment still shows its "?" or "#" there.
  std::string_view rest = href;
  const auto strip = [&rest](std::string_view part, char mark) {
    check(part.empty() || part.front() == mark);
    if (part.empty()) part = rest.ends_with(mark) ? std::string_view(&mark, 1) : std::string_view();
    check(rest.ends_with(part));
    rest.remove_suffix(part.size());
  };
  strip(url.hash(), '#');
  strip(url.search(), '?');
  check(rest.ends_with(url.pathname()));
  check(url.has_host() || url.host().empty());
  // Serializing and parsing again changes nothing.
  const auto again = morvane::url::parse(href);
  check(again.has_value());
  check(again->href() == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view href = input;
  std::string_view base_text;
  if (const auto nul = input.find('\0'); nul != std::string_view::npos) {
    href = input.substr(0, nul);
    base_text = input.substr(nul + 1);
  }
  if (const auto alone = morvane::url::parse(href)) check_url(*alone);
  const auto base = morvane::url::parse(base_text);
  if (!base) return 0;
  check_url(*base);
  if (const auto resolved = morvane::url::parse(href, &*base)) check_url(*resolved);
  return 0;
}
