/*
 * Turns the host text of a URL into its serialized form and appends it to the caller's string.
 * parse_host picks a route by shape: brackets mean IPv6, then an opaque host is checked and
 * percent-encoded, and otherwise the text is a domain. A domain is written lowercased or through
 * domain_to_ascii; finish_domain then checks its bytes in place and swaps a numeric one for dotted
 * decimal. `out` may already hold the front of a URL, so the domain steps work from a remembered
 * start offset.
 */
#include "url/host.h"

#include <array>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"
#include "url/idna.h"
#include "url/percent_encode.h"

namespace morvane::url {

namespace {

constexpr ByteSet make_forbidden_host_set() {
  ByteSet set;
  // The explicit length of 17 is needed because the literal begins with a NUL; a view made from
  // the pointer alone would stop there and be empty.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
    set.contains[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr ByteSet make_forbidden_domain_set() {
  ByteSet set = make_forbidden_host_set();
  for (int b = 0; b < 0x20; ++b)
    set.contains[b] = true;
  // A domain is checked after percent-decoding, so a '%' still present is a literal one and is
  // refused; an opaque host may keep its '%'.
  set.contains['%'] = true;
  set.contains[0x7F] = true;
  return set;
}

constexpr ByteSet kForbiddenHost = make_forbidden_host_set();
constexpr ByteSet kForbiddenDomain = make_forbidden_domain_set();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_decimal(std::string& out, std::uint32_t n) {
  char digits[10];
  int len = 0;
  // Digits come out lowest first and are pushed back in reverse. The do loop runs once for 0, so
  // that prints "0".
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0)
    out.push_back(digits[--len]);
}

// The IPv4 number parser. Values above 2^32 saturate: they fail later
// either way, and saturating keeps huge inputs from overflowing.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// Returns nothing for an empty part or a digit outside the radix, so "08" fails as octal. A bare
// "0x" counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty())
    return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix)
      return std::nullopt;
    // The value before this step is at most 2^40, so multiplying by 16 and adding 15 stays far
    // below 2^64.
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > kSaturated)
      value = kSaturated;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.')
    input.remove_suffix(1);
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty())
    return false;
  bool all_digits = true;
  for (char c : last)
    all_digits = all_digits && is_digit(c);
  if (all_digits)
    return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.' && input.size() > 1)
    input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4)
      return std::unexpected(ParseError::InvalidIpv4Address);
    const auto number = parse_ipv4_number(part);
    if (!number)
      return std::unexpected(ParseError::InvalidIpv4Address);
    numbers[count++] = *number;
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255)
      return std::unexpected(ParseError::InvalidIpv4Address);
  // The last number fills the bytes that the earlier ones leave over, so its limit is 2^8 with
  // four parts and 2^32 with one. "127.1" has two, so 1 is tested against 2^24 and the result is
  // 127 * 2^24 + 1, or 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit)
    return std::unexpected(ParseError::InvalidIpv4Address);
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i)
    ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(out, (address >> shift) & 0xFF);
    if (shift != 0)
      out.push_back('.');
  }
}

using Ipv6 = std::array<std::uint16_t, 8>;

std::expected<Ipv6, ParseError> parse_ipv6(std::string_view input) {
  constexpr auto fail = std::unexpected(ParseError::InvalidIpv6Address);
  Ipv6 address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
  const auto eof = [&] { return p >= n; };

  if (at(p) == ':' && !eof()) {
    if (at(p + 1) != ':' || p + 1 >= n)
      return fail;
    p += 2;
    // Counts one zero piece for the "::" and remembers the index after it; the pieces from there
    // on move to the end once their number is known.
    compress = ++piece_index;
  }
  while (!eof()) {
    if (piece_index == 8)
      return fail;
    if (input[p] == ':') {
      if (compress)
        return fail;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !eof() && hex_value(input[p]) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (!eof() && input[p] == '.') {
      if (length == 0)
        return fail;
      // The digits just read as hex belong to a dotted decimal tail, so step back and read them
      // again. The tail fills two pieces, hence at most six may come before it.
      p -= length;
      if (piece_index > 6)
        return fail;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4)
            ++p;
          else
            return fail;
        }
        if (eof() || !is_digit(input[p]))
          return fail;
        while (!eof() && is_digit(input[p])) {
          const unsigned number = static_cast<unsigned>(input[p] - '0');
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return fail;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255)
            return fail;
          ++p;
        }
        // Two octets share a piece: 192.168 gives 192 * 0x100 + 168 = 0xC0A8. The index moves on
        // after the second and the fourth.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece_index;
      }
      if (numbers_seen != 4)
        return fail;
      break;
    }
    if (!eof() && input[p] == ':') {
      ++p;
      if (eof())
        return fail;
    } else if (!eof()) {
      return fail;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // "::1" arrives with compress 1 and piece_index 2, so one swap trades piece 1 with piece 7.
    // Working from the back keeps the moved pieces in order, and the zeros they trade with fill
    // the gap.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail;
  }
  return address;
}

void serialize_ipv6(const Ipv6& address, std::string& out) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0)
      ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0)
      continue;
    ignore0 = false;
    if (compress == i) {
      // The piece before has already written its colon, so one more makes "::"; at index 0 there
      // is none. 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3.
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
}

std::expected<void, ParseError> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input)
    if (kForbiddenHost.has(static_cast<unsigned char>(c)))
      return std::unexpected(ParseError::InvalidDomainCharacter);
  // '%' is in neither set, so escapes in the input stay as written. The host is not lowercased and
  // may be empty.
  append_percent_encoded(out, input, kC0ControlSet);
  return {};
}

// The domain parser with beStrict false, then the IPv4 step of the host
// parser. `start` is where the domain begins in `out`.
std::expected<void, ParseError> finish_domain(std::string& out, std::size_t start) {
  const std::string_view domain = std::string_view(out).substr(start);
  if (domain.empty())
    return std::unexpected(ParseError::EmptyHost);
  for (char c : domain)
    if (kForbiddenDomain.has(static_cast<unsigned char>(c)))
      return std::unexpected(ParseError::InvalidDomainCharacter);
  if (!ends_in_a_number(domain))
    return {};
  // Has to run before the resize: `domain` is a view into `out`, and the dotted form then takes
  // its place.
  const auto ipv4 = parse_ipv4(domain);
  if (!ipv4)
    return std::unexpected(ipv4.error());
  out.resize(start);
  serialize_ipv4(*ipv4, out);
  return {};
}

}  // namespace

std::expected<void, ParseError> parse_host(std::string_view input, bool is_opaque,
                                           std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']')
      return std::unexpected(ParseError::InvalidIpv6Address);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::unexpected(address.error());
    serialize_ipv6(*address, out);
    return {};
  }
  if (is_opaque)
    return parse_opaque_host(input, out);

  const std::size_t start = out.size();
  // The common case: ASCII without escapes, lowercased in one pass.
  bool plain = true;
  // Room for the whole input up front lets the loop write through a pointer. If the loop stops
  // early, the resize below drops the half-written text before the slower route starts.
  out.resize(start + input.size());
  char* const dst = out.data() + start;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '%') {
      plain = false;
      break;
    }
    dst[i] = base::to_ascii_lower(c);
  }
  if (plain)
    return finish_domain(out, start);

  out.resize(start);
  // Decoding can leave plain ASCII, as "%41b" gives "Ab", which needs no libidn2. finish_domain
  // checks the decoded bytes, so "a%2Fb" fails on its '/'.
  const std::string decoded = percent_decode(input);
  if (base::is_ascii(decoded)) {
    for (char c : decoded)
      out.push_back(base::to_ascii_lower(c));
  } else {
    // Invalid UTF-8 would decode to U+FFFD, which domain to ASCII rejects.
    if (!base::is_valid_utf8(decoded))
      return std::unexpected(ParseError::IdnaError);
    if (auto ascii_domain = domain_to_ascii(decoded, out); !ascii_domain)
      return ascii_domain;
  }
  return finish_domain(out, start);
}

}  // namespace morvane::url
