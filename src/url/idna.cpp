#include "url/idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "base/ascii.h"
#include "url/idn2_library.h"

namespace morvane::url {

namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

constexpr int kFlags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT;

// Runs libidn2 on `text`; appends the result or returns its error code.
int idn2_append(std::string_view text, std::string& scratch, std::string& out) {
  scratch.assign(text);  // libidn2 wants a NUL-terminated string
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(scratch.c_str(), &raw, kFlags);
  std::unique_ptr<char, Idn2Free> result(raw);
  if (rc == IDN2_OK)
    out.append(result.get());
  return rc;
}

bool starts_with_ace_prefix(std::string_view label) {
  return base::starts_with_ignoring_ascii_case(label, "xn--");
}

// Length of the UTS #46 label separator at `i` ("." or one of the three
// full stops that map to it), or 0.
std::size_t separator_length(std::string_view domain, std::size_t i) {
  if (domain[i] == '.')
    return 1;
  if (i + 2 >= domain.size())
    return 0;
  const std::string_view three = domain.substr(i, 3);
  if (three == "\xE3\x80\x82" || three == "\xEF\xBC\x8E" || three == "\xEF\xBD\xA1")
    return 3;
  return 0;
}

// Label by label: the URL Standard turns CheckHyphens and VerifyDnsLength
// off, which libidn2 cannot do, so ASCII labels (which UTS #46 only
// lowercases when STD3 rules are off) bypass it and only the others go
// through it. Costs the cross-label part of the bidi rule, so it is only the
// fallback.
std::expected<void, ParseError> per_label(std::string_view domain, std::string& scratch,
                                          std::string& out) {
  std::size_t label_start = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t sep = i < domain.size() ? separator_length(domain, i) : 1;
    if (sep == 0)
      continue;
    const std::string_view label = domain.substr(label_start, i - label_start);
    if (base::is_ascii(label) && !starts_with_ace_prefix(label)) {
      for (char c : label)
        out.push_back(base::to_ascii_lower(c));
    } else if (!label.empty() && idn2_append(label, scratch, out) != IDN2_OK) {
      return std::unexpected(ParseError::IdnaError);
    }
    if (i >= domain.size())
      return {};
    out.push_back('.');
    i += sep - 1;
    label_start = i + 1;
  }
}

}  // namespace

std::expected<void, ParseError> domain_to_ascii(std::string_view domain, std::string& out) {
  if (!idn2_library())
    return std::unexpected(ParseError::IdnaUnavailable);
  std::string scratch;
  const std::size_t start = out.size();
  const int rc = idn2_append(domain, scratch, out);
  if (rc == IDN2_OK)
    return {};
  if (rc != IDN2_2HYPHEN && rc != IDN2_HYPHEN_STARTEND && rc != IDN2_TOO_BIG_DOMAIN &&
      rc != IDN2_TOO_BIG_LABEL)
    return std::unexpected(ParseError::IdnaError);
  out.resize(start);
  return per_label(domain, scratch, out);
}

}  // namespace morvane::url
