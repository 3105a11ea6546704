#include "css/tokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace morvane::css {

namespace {

enum CharClass : std::uint16_t {
  kIdentStart = 1u << 0,  // letter, "_", non-ASCII, U+0000 (becomes U+FFFD)
  kIdent = 1u << 1,       // ident start, digit, "-"
  kDigit = 1u << 2,
  kHex = 1u << 3,
  kSpace = 1u << 4,       // space, tab, LF, CR, FF
  kNewline = 1u << 5,     // LF, CR, FF
  kUrlStop = 1u << 6,     // ends the plain run of an unquoted URL
  kStringStop = 1u << 7,  // ends the plain run of a string (either quote)
  kPlainIdent = 1u << 8,  // an ident character that decodes to itself (not U+0000)
};

constexpr std::array<std::uint16_t, 256> make_classes() {
  std::array<std::uint16_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    std::uint16_t v = 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || c == '_' || c >= 0x80 || c == 0) v |= kIdentStart | kIdent;
    if (digit || c == '-') v |= kIdent;
    if ((v & kIdent) && c != 0) v |= kPlainIdent;
    if (digit) v |= kDigit;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) v |= kHex;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') v |= kSpace;
    if (c == '\n' || c == '\r' || c == '\f') v |= kNewline;
    bool nonprintable = (c >= 1 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
    if (c == ')' || c == '\\' || c == '"' || c == '\'' || c == '(' || c == 0 || nonprintable ||
        (v & kSpace))
      v |= kUrlStop;
    if (c == '"' || c == '\'' || c == '\\' || c == 0 || (v & kNewline)) v |= kStringStop;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}

constexpr std::array<std::uint16_t, 256> kClasses = make_classes();

inline bool is(unsigned char c, std::uint16_t cls) noexcept { return (kClasses[c] & cls) != 0; }

constexpr char32_t kReplacement = 0xFFFD;

// Appends the UTF-8 form of `cp` at `out`; returns the new end.
char* put_utf8(char* out, char32_t cp) noexcept {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// An escape's code point at or above kRawByte stands for the single raw byte
// (code_point - kRawByte) of the source.
constexpr char32_t kRawByte = 0x110000;

char* put_escape(char* out, char32_t cp) noexcept {
  if (cp >= kRawByte) {
    *out++ = static_cast<char>(cp - kRawByte);
    return out;
  }
  return put_utf8(out, cp);
}

int hex_value(unsigned char c) noexcept {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Exact powers of ten for the fast decimal path.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a number's text ("+" allowed, as the tokenizer found it).
double parse_number(std::string_view text) noexcept {
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Fast path: up to 15 significant digits with at most 22 fraction digits
  // and no exponent is exact as one division of two exact doubles.
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  std::size_t j = i;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
    mantissa = mantissa * 10 + static_cast<unsigned>(text[j] - '0');
    ++digits;
    ++j;
  }
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(text[j] - '0');
      ++digits;
      ++fraction;
      ++j;
    }
  }
  if (j == text.size() && digits <= 15 && fraction <= 22) {
    double v = static_cast<double>(mantissa) / kPow10[fraction];
    return negative ? -v : v;
  }
  double v = 0;
  auto result = std::from_chars(text.data() + i, text.data() + text.size(), v);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: keep the direction of the overflow.
    std::size_t e = text.find_first_of("eE", i);
    bool huge = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] != '-';
    v = huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

std::int32_t saturate_int(double v) noexcept {
  if (!(v >= -2147483648.0)) return v != v ? 0 : std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

bool equals_url_ignoring_case(std::string_view name) noexcept {
  return name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
}

}  // namespace

Tokenizer::~Tokenizer() = default;

char* Tokenizer::Storage::allocate(std::size_t size) {
  if (size > left_) {
    std::size_t block = std::max<std::size_t>(size, 4096);
    blocks_.push_back(std::make_unique<char[]>(block));
    cursor_ = blocks_.back().get();
    left_ = block;
  }
  char* p = cursor_;
  cursor_ += size;
  left_ -= size;
  return p;
}

void Tokenizer::Storage::give_back(char* end_of_use, char* end_of_allocation) noexcept {
  if (end_of_allocation == cursor_) {
    left_ += static_cast<std::size_t>(cursor_ - end_of_use);
    cursor_ = end_of_use;
  }
}

bool Tokenizer::is_valid_escape(std::size_t i) const noexcept {
  return at(i) == '\\' && has(i) && !(has(i + 1) && is(at(i + 1), kNewline));
}

bool Tokenizer::starts_ident_sequence(std::size_t i) const noexcept {
  if (!has(i)) return false;
  unsigned char c = at(i);
  if (c == '-') {
    if (!has(i + 1)) return false;
    unsigned char d = at(i + 1);
    return d == '-' || is(d, kIdentStart) || is_valid_escape(i + 1);
  }
  if (is(c, kIdentStart)) return true;
  return is_valid_escape(i);
}

bool Tokenizer::starts_number(std::size_t i) const noexcept {
  if (!has(i)) return false;
  unsigned char c = at(i);
  if (c == '+' || c == '-') {
    if (!has(i + 1)) return false;
    unsigned char d = at(i + 1);
    if (is(d, kDigit)) return true;
    return d == '.' && has(i + 2) && is(at(i + 2), kDigit);
  }
  if (c == '.') return has(i + 1) && is(at(i + 1), kDigit);
  return is(c, kDigit);
}

// `i` is just after a backslash that starts a valid escape. Returns the
// position after the escape and its code point.
std::size_t Tokenizer::consume_escape(std::size_t i, char32_t& code_point) const noexcept {
  if (!has(i)) {
    code_point = kReplacement;
    return i;
  }
  unsigned char c = at(i);
  if (is(c, kHex)) {
    char32_t v = 0;
    std::size_t n = 0;
    while (n < 6 && has(i) && is(at(i), kHex)) {
      v = v * 16 + static_cast<char32_t>(hex_value(at(i)));
      ++i;
      ++n;
    }
    if (has(i) && is(at(i), kSpace)) {
      // A CRLF pair is one whitespace after preprocessing.
      if (at(i) == '\r' && has(i + 1) && at(i + 1) == '\n') ++i;
      ++i;
    }
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = kReplacement;
    code_point = v;
    return i;
  }
  // Any other character stands for itself. Only its first byte is taken here
  // (as a raw byte, see kRawByte); the continuation bytes of a non-ASCII
  // character follow as ordinary characters.
  code_point = c == 0 ? kReplacement : kRawByte + c;
  return i + 1;
}

std::string_view Tokenizer::decode_name(std::size_t from, std::size_t to) {
  // Every input byte yields at most three output bytes ("\" at the end of the
  // text and U+0000 both become the three bytes of U+FFFD).
  char* begin = storage_.allocate(3 * (to - from));
  char* out = begin;
  std::size_t i = from;
  while (i < to) {
    unsigned char c = at(i);
    if (c == '\\') {
      char32_t cp = 0;
      i = consume_escape(i + 1, cp);
      out = put_escape(out, cp);
    } else if (c == 0) {
      out = put_utf8(out, kReplacement);
      ++i;
    } else {
      *out++ = static_cast<char>(c);
      ++i;
    }
  }
  storage_.give_back(out, begin + 3 * (to - from));
  return {begin, static_cast<std::size_t>(out - begin)};
}

std::string_view Tokenizer::consume_name(bool& decoded) {
  std::size_t from = pos_;
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  std::size_t i = pos_;
  bool needs_decoding = false;
  for (;;) {
    // The common run: ident characters that need no decoding.
    while (i < size && is(data[i], kPlainIdent)) ++i;
    if (i >= size) break;
    unsigned char c = data[i];
    if (c == 0) {
      needs_decoding = true;
      ++i;
    } else if (c == '\\' && is_valid_escape(i)) {
      char32_t cp = 0;
      i = consume_escape(i + 1, cp);
      needs_decoding = true;
    } else {
      break;
    }
  }
  pos_ = i;
  decoded = needs_decoding;
  if (!needs_decoding) return css_.substr(from, pos_ - from);
  return decode_name(from, pos_);
}

void Tokenizer::next(Token& t) {
  t = Token{};
  std::size_t start = pos_;
  t.start = start;
  if (!has(pos_)) {
    t.type = TokenType::EndOfInput;
    t.source = css_.substr(css_.size(), 0);
    return;
  }
  unsigned char c = at(pos_);
  auto single = [&](TokenType type) {
    t.type = type;
    ++pos_;
    t.source = css_.substr(start, 1);
  };
  auto delim = [&](std::size_t len = 1) {
    t.type = TokenType::Delim;
    t.delim = static_cast<char>(c);
    pos_ = start + len;
    std::string_view text(css_.data() + start, len);
    t.source = text;
    t.value = text;
  };
  auto pair = [&](TokenType type) {
    t.type = type;
    pos_ = start + 2;
    t.source = css_.substr(start, 2);
  };
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f': {
      // A local index: pos_ would be reloaded after every byte read.
      const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
      std::size_t size = css_.size();
      std::size_t i = start + 1;
      while (i < size && is(data[i], kSpace)) ++i;
      pos_ = i;
      t.type = TokenType::WhiteSpace;
      // Assigned from a local: reading t.source back would stall on the
      // stores just made.
      std::string_view text(css_.data() + start, i - start);
      t.source = text;
      t.value = text;
      return;
    }
    case '"':
    case '\'':
      return consume_string(t, start, static_cast<char>(c));
    case '#': {
      if (has(pos_ + 1) && (is(at(pos_ + 1), kIdent) || is_valid_escape(pos_ + 1))) {
        t.type = starts_ident_sequence(pos_ + 1) ? TokenType::IDHash : TokenType::Hash;
        ++pos_;
        bool decoded = false;
        t.value = consume_name(decoded);
        t.value_decoded = decoded;
        t.source = css_.substr(start, pos_ - start);
        return;
      }
      return delim();
    }
    case '(': return single(TokenType::ParenthesisBlock);
    case ')': return single(TokenType::CloseParenthesis);
    case '[': return single(TokenType::SquareBracketBlock);
    case ']': return single(TokenType::CloseSquareBracket);
    case '{': return single(TokenType::CurlyBracketBlock);
    case '}': return single(TokenType::CloseCurlyBracket);
    case ',': return single(TokenType::Comma);
    case ':': return single(TokenType::Colon);
    case ';': return single(TokenType::Semicolon);
    case '+':
      if (starts_number(pos_)) return consume_numeric(t, start);
      return delim();
    case '-':
      if (starts_number(pos_)) return consume_numeric(t, start);
      if (at(pos_ + 1) == '-' && at(pos_ + 2) == '>' && has(pos_ + 2)) {
        t.type = TokenType::CDC;
        pos_ += 3;
        t.source = css_.substr(start, 3);
        return;
      }
      if (starts_ident_sequence(pos_)) return consume_ident_like(t, start);
      return delim();
    case '.':
      if (starts_number(pos_)) return consume_numeric(t, start);
      return delim();
    case '<':
      if (has(pos_ + 3) && at(pos_ + 1) == '!' && at(pos_ + 2) == '-' && at(pos_ + 3) == '-') {
        t.type = TokenType::CDO;
        pos_ += 4;
        t.source = css_.substr(start, 4);
        return;
      }
      return delim();
    case '@':
      if (starts_ident_sequence(pos_ + 1)) {
        ++pos_;
        bool decoded = false;
        t.type = TokenType::AtKeyword;
        t.value = consume_name(decoded);
        t.value_decoded = decoded;
        t.source = css_.substr(start, pos_ - start);
        return;
      }
      return delim();
    case '\\':
      if (is_valid_escape(pos_)) return consume_ident_like(t, start);
      return delim();
    case '/':
      if (at(pos_ + 1) == '*' && has(pos_ + 1)) return consume_comment(t, start);
      return delim();
    case '~':
      if (at(pos_ + 1) == '=' && has(pos_ + 1)) return pair(TokenType::IncludeMatch);
      return delim();
    case '|':
      if (at(pos_ + 1) == '=' && has(pos_ + 1)) return pair(TokenType::DashMatch);
      return delim();
    case '^':
      if (at(pos_ + 1) == '=' && has(pos_ + 1)) return pair(TokenType::PrefixMatch);
      return delim();
    case '$':
      if (at(pos_ + 1) == '=' && has(pos_ + 1)) return pair(TokenType::SuffixMatch);
      return delim();
    case '*':
      if (at(pos_ + 1) == '=' && has(pos_ + 1)) return pair(TokenType::SubstringMatch);
      return delim();
    default:
      break;
  }
  if (is(c, kDigit)) return consume_numeric(t, start);
  if (is(c, kIdentStart)) return consume_ident_like(t, start);
  return delim();
}

void Tokenizer::consume_numeric(Token& t, std::size_t start) {
  std::size_t i = start;
  if (at(i) == '+' || at(i) == '-') {
    t.has_sign = true;
    ++i;
  }
  while (has(i) && is(at(i), kDigit)) ++i;
  bool integer = true;
  if (at(i) == '.' && has(i + 1) && is(at(i + 1), kDigit)) {
    integer = false;
    i += 2;
    while (has(i) && is(at(i), kDigit)) ++i;
  }
  if ((at(i) == 'e' || at(i) == 'E') && has(i + 1)) {
    std::size_t j = i + 1;
    if ((at(j) == '+' || at(j) == '-') && has(j + 1)) ++j;
    if (has(j) && is(at(j), kDigit)) {
      integer = false;
      i = j + 1;
      while (has(i) && is(at(i), kDigit)) ++i;
    }
  }
  std::string_view repr = css_.substr(start, i - start);
  t.is_integer = integer;
  t.number = parse_number(repr);
  if (integer) t.int_value = saturate_int(t.number);
  pos_ = i;
  if (starts_ident_sequence(pos_)) {
    t.type = TokenType::Dimension;
    bool decoded = false;
    t.unit = consume_name(decoded);
    t.value_decoded = decoded;
  } else if (at(pos_) == '%' && has(pos_)) {
    t.type = TokenType::Percentage;
    ++pos_;
  } else {
    t.type = TokenType::Number;
  }
  t.source = css_.substr(start, pos_ - start);
  t.value = repr;
  return;
}

void Tokenizer::consume_ident_like(Token& t, std::size_t start) {
  bool decoded = false;
  std::string_view name = consume_name(decoded);
  t.value = name;
  t.value_decoded = decoded;
  if (at(pos_) == '(' && has(pos_)) {
    ++pos_;
    if (equals_url_ignoring_case(name)) {
      // Whitespace before a quote belongs to a function argument list; any
      // other content is an unquoted URL.
      while (has(pos_ + 1) && is(at(pos_), kSpace) && is(at(pos_ + 1), kSpace)) ++pos_;
      unsigned char c = at(pos_);
      bool quoted = has(pos_) && (c == '"' || c == '\'' ||
                                  (is(c, kSpace) && has(pos_ + 1) && (at(pos_ + 1) == '"' || at(pos_ + 1) == '\'')));
      if (!quoted) return consume_url(t, start, pos_);
    }
    t.type = TokenType::Function;
  } else {
    t.type = TokenType::Ident;
  }
  t.source = css_.substr(start, pos_ - start);
  return;
}

void Tokenizer::consume_string(Token& t, std::size_t start, char quote) {
  std::size_t i = start + 1;
  bool needs_decoding = false;
  for (;;) {
    while (has(i) && !is(at(i), kStringStop)) ++i;
    if (!has(i)) {
      t.unterminated = true;
      break;
    }
    unsigned char c = at(i);
    if (c == static_cast<unsigned char>(quote)) break;
    if (c == '"' || c == '\'') {
      ++i;
      continue;
    }
    if (is(c, kNewline)) {
      // An unescaped newline breaks the string; the newline is not consumed.
      t.type = TokenType::BadString;
      t.value = css_.substr(start + 1, i - start - 1);
      t.source = css_.substr(start, i - start);
      pos_ = i;
      return;
    }
    needs_decoding = true;
    if (c == 0) {
      ++i;
      continue;
    }
    // A backslash.
    if (!has(i + 1)) {
      ++i;  // at the end of the text it is dropped
      continue;
    }
    if (is(at(i + 1), kNewline)) {
      i += (at(i + 1) == '\r' && at(i + 2) == '\n' && has(i + 2)) ? 3 : 2;
      continue;
    }
    char32_t cp = 0;
    i = consume_escape(i + 1, cp);
  }
  std::size_t content_end = i;
  pos_ = t.unterminated ? i : i + 1;
  t.type = TokenType::QuotedString;
  t.source = css_.substr(start, pos_ - start);
  if (!needs_decoding) {
    t.value = css_.substr(start + 1, content_end - start - 1);
    return;
  }
  std::size_t from = start + 1;
  char* begin = storage_.allocate(3 * (content_end - from));
  char* out = begin;
  for (std::size_t j = from; j < content_end;) {
    unsigned char c = at(j);
    if (c == '\\') {
      if (j + 1 >= content_end) {
        ++j;
        continue;
      }
      if (is(at(j + 1), kNewline)) {
        j += (at(j + 1) == '\r' && j + 2 < content_end && at(j + 2) == '\n') ? 3 : 2;
        continue;
      }
      char32_t cp = 0;
      j = consume_escape(j + 1, cp);
      out = put_escape(out, cp);
    } else if (c == 0) {
      out = put_utf8(out, kReplacement);
      ++j;
    } else {
      *out++ = static_cast<char>(c);
      ++j;
    }
  }
  storage_.give_back(out, begin + 3 * (content_end - from));
  t.value = std::string_view(begin, static_cast<std::size_t>(out - begin));
  t.value_decoded = true;
  return;
}

void Tokenizer::consume_url(Token& t, std::size_t start, std::size_t content) {
  std::size_t i = content;
  while (has(i) && is(at(i), kSpace)) ++i;
  std::size_t value_start = i;
  std::size_t value_end = i;
  bool needs_decoding = false;
  bool bad = false;
  for (;;) {
    while (has(i) && !is(at(i), kUrlStop)) ++i;
    value_end = i;
    if (!has(i)) {
      t.unterminated = true;
      break;
    }
    unsigned char c = at(i);
    if (c == ')') {
      ++i;
      break;
    }
    if (c == 0) {
      needs_decoding = true;
      ++i;
      continue;
    }
    if (is(c, kSpace)) {
      while (has(i) && is(at(i), kSpace)) ++i;
      if (!has(i)) {
        t.unterminated = true;
        break;
      }
      if (at(i) == ')') {
        ++i;
        break;
      }
      bad = true;
      break;
    }
    if (c == '\\' && is_valid_escape(i)) {
      char32_t cp = 0;
      i = consume_escape(i + 1, cp);
      needs_decoding = true;
      continue;
    }
    bad = true;  // a quote, "(", a non-printable character or a bad escape
    break;
  }
  if (bad) {
    // Consume the remnants of a bad URL: up to ")" or the end, escapes included.
    while (has(i)) {
      if (at(i) == ')') {
        ++i;
        break;
      }
      if (is_valid_escape(i)) {
        char32_t cp = 0;
        i = consume_escape(i + 1, cp);
      } else {
        ++i;
      }
    }
    pos_ = i;
    t.type = TokenType::BadUrl;
    t.source = css_.substr(start, i - start);
    t.value = css_.substr(content, i - content);
    return;
  }
  pos_ = i;
  t.type = TokenType::UnquotedUrl;
  t.source = css_.substr(start, i - start);
  if (!needs_decoding) {
    t.value = css_.substr(value_start, value_end - value_start);
    return;
  }
  t.value = decode_name(value_start, value_end);
  t.value_decoded = true;
  return;
}

void Tokenizer::consume_comment(Token& t, std::size_t start) {
  t.type = TokenType::Comment;
  std::size_t close = css_.find("*/", start + 2);
  if (close == std::string_view::npos) {
    t.unterminated = true;
    pos_ = css_.size();
    t.value = css_.substr(start + 2);
  } else {
    pos_ = close + 2;
    t.value = css_.substr(start + 2, close - start - 2);
  }
  t.source = css_.substr(start, pos_ - start);
  return;
}

SourceLocation Tokenizer::location_of(std::size_t offset) const noexcept {
  offset = std::min(offset, css_.size());
  if (offset < loc_offset_) {
    loc_offset_ = 0;
    loc_line_start_ = 0;
    loc_line_ = 0;
  }
  for (std::size_t i = loc_offset_; i < offset; ++i) {
    unsigned char c = at(i);
    if (c == '\n' || c == '\f' || (c == '\r' && !(i + 1 < css_.size() && at(i + 1) == '\n'))) {
      ++loc_line_;
      loc_line_start_ = i + 1;
    }
  }
  loc_offset_ = offset;
  return SourceLocation{loc_line_, static_cast<std::uint32_t>(offset - loc_line_start_ + 1)};
}

}  // namespace morvane::css
