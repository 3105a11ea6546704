#include "css/tokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/scan.h"
#include "base/utf8.h"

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
};

constexpr std::array<std::uint16_t, 256> make_classes() {
  std::array<std::uint16_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    std::uint16_t v = 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || c == '_' || c >= 0x80 || c == 0) v |= kIdentStart | kIdent;
    if (digit || c == '-') v |= kIdent;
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

// The ident characters that decode to themselves: letters, digits, "-",
// "_" and non-ASCII (every ident character but U+0000).
constexpr base::ByteSet<5> kPlainIdentBytes{
    {base::ByteRange('a', 'z', 0x20), base::ByteRange('0', '9'), '-', '_', base::ByteRange(0x80, 0xFF)}};

// The end of the run of ident characters that need no decoding starting at
// `i`. Names and keywords are most of a stylesheet's bytes.
inline std::size_t plain_ident_end(const unsigned char* data, std::size_t i, std::size_t size) noexcept {
  return base::find_first<base::none_of(kPlainIdentBytes)>({reinterpret_cast<const char*>(data), size}, i);
}

// An escape's code point at or above kRawByte stands for the single raw byte
// (code_point - kRawByte) of the source.
constexpr char32_t kRawByte = 0x110000;

char* put_escape(char* out, char32_t cp) noexcept {
  if (cp >= kRawByte) {
    *out++ = static_cast<char>(cp - kRawByte);
    return out;
  }
  return out + base::encode_utf8(cp, out);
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
    code_point = base::kReplacementCharacter;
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
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = base::kReplacementCharacter;
    code_point = v;
    return i;
  }
  // Any other character stands for itself. Only its first byte is taken here
  // (as a raw byte, see kRawByte); the continuation bytes of a non-ASCII
  // character follow as ordinary characters.
  code_point = c == 0 ? base::kReplacementCharacter : kRawByte + c;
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
      out += base::encode_utf8(base::kReplacementCharacter, out);
      ++i;
    } else {
      *out++ = static_cast<char>(c);
      ++i;
    }
  }
  storage_.give_back(out, begin + 3 * (to - from));
  return {begin, static_cast<std::size_t>(out - begin)};
}

std::size_t Tokenizer::scan_name(std::size_t i, bool& needs_decoding) const noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  for (;;) {
    // The common run: ident characters that need no decoding.
    i = plain_ident_end(data, i, size);
    if (i >= size) break;
    unsigned char c = data[i];
    if (c == 0) {
      needs_decoding = true;
      ++i;
      continue;
    }
    if (c != '\\') break;
    // A backslash: a valid escape unless a newline follows. One that ends
    // the text stands for U+FFFD.
    if (i + 1 >= size) {
      needs_decoding = true;
      ++i;
      break;
    }
    unsigned char d = data[i + 1];
    if (is(d, kNewline)) break;
    needs_decoding = true;
    if (!is(d, kHex)) {
      i += 2;  // the escaped character's first byte
      continue;
    }
    char32_t cp = 0;
    i = consume_escape(i + 1, cp);
  }
  return i;
}

std::string_view Tokenizer::consume_name(bool& decoded) {
  std::size_t from = pos_;
  bool needs_decoding = false;
  pos_ = scan_name(pos_, needs_decoding);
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

// skip() mirrors next() case by case; only the rare shapes whose extent
// depends on a decoded value (an escaped name before "(", which might spell
// "url") or that are consumed in one go anyway (URLs) go through next().
TokenType Tokenizer::skip() {
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  std::size_t start = pos_;
  if (start >= size) return TokenType::EndOfInput;
  unsigned char c = data[start];
  auto single = [&](TokenType type) {
    pos_ = start + 1;
    return type;
  };
  auto pair_or_delim = [&](TokenType type) {
    if (start + 1 < size && data[start + 1] == '=') {
      pos_ = start + 2;
      return type;
    }
    pos_ = start + 1;
    return TokenType::Delim;
  };
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f': {
      std::size_t i = start + 1;
      while (i < size && is(data[i], kSpace)) ++i;
      pos_ = i;
      return TokenType::WhiteSpace;
    }
    case '"':
    case '\'': {
      StringScan scan = scan_string(start, c);
      if (scan.bad) {
        pos_ = scan.content_end;
        return TokenType::BadString;
      }
      pos_ = scan.unterminated ? scan.content_end : scan.content_end + 1;
      return TokenType::QuotedString;
    }
    case '#':
      if (has(start + 1) && (is(at(start + 1), kIdent) || is_valid_escape(start + 1))) {
        TokenType type = starts_ident_sequence(start + 1) ? TokenType::IDHash : TokenType::Hash;
        bool decoded = false;
        pos_ = scan_name(start + 1, decoded);
        return type;
      }
      return single(TokenType::Delim);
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
      if (starts_number(start)) return skip_numeric(start);
      return single(TokenType::Delim);
    case '-':
      if (starts_number(start)) return skip_numeric(start);
      if (at(start + 1) == '-' && at(start + 2) == '>' && has(start + 2)) {
        pos_ = start + 3;
        return TokenType::CDC;
      }
      if (starts_ident_sequence(start)) return skip_ident_like(start);
      return single(TokenType::Delim);
    case '.':
      if (starts_number(start)) return skip_numeric(start);
      return single(TokenType::Delim);
    case '<':
      if (has(start + 3) && at(start + 1) == '!' && at(start + 2) == '-' && at(start + 3) == '-') {
        pos_ = start + 4;
        return TokenType::CDO;
      }
      return single(TokenType::Delim);
    case '@':
      if (starts_ident_sequence(start + 1)) {
        bool decoded = false;
        pos_ = scan_name(start + 1, decoded);
        return TokenType::AtKeyword;
      }
      return single(TokenType::Delim);
    case '\\':
      if (is_valid_escape(start)) return skip_ident_like(start);
      return single(TokenType::Delim);
    case '/':
      if (start + 1 < size && data[start + 1] == '*') {
        bool unterminated = false;
        pos_ = comment_end(start, unterminated);
        return TokenType::Comment;
      }
      return single(TokenType::Delim);
    case '~': return pair_or_delim(TokenType::IncludeMatch);
    case '|': return pair_or_delim(TokenType::DashMatch);
    case '^': return pair_or_delim(TokenType::PrefixMatch);
    case '$': return pair_or_delim(TokenType::SuffixMatch);
    case '*': return pair_or_delim(TokenType::SubstringMatch);
    default: break;
  }
  if (is(c, kDigit)) return skip_numeric(start);
  if (is(c, kIdentStart)) return skip_ident_like(start);
  return single(TokenType::Delim);
}

TokenType Tokenizer::skip_numeric(std::size_t start) noexcept {
  bool integer = true;
  pos_ = scan_number(start, integer);
  if (starts_ident_sequence(pos_)) {
    bool decoded = false;
    pos_ = scan_name(pos_, decoded);
    return TokenType::Dimension;
  }
  if (at(pos_) == '%' && has(pos_)) {
    ++pos_;
    return TokenType::Percentage;
  }
  return TokenType::Number;
}

TokenType Tokenizer::skip_ident_like(std::size_t start) {
  bool decoded = false;
  std::size_t end = scan_name(start, decoded);
  if (!(at(end) == '(' && has(end))) {
    pos_ = end;
    return TokenType::Ident;
  }
  if (!decoded && !base::equals_ignoring_ascii_case(css_.substr(start, end - start), "url")) {
    pos_ = end + 1;
    return TokenType::Function;
  }
  Token t;
  pos_ = start;
  next(t);
  return t.type;
}

void Tokenizer::skip_whitespace_and_comments() noexcept {
  // Every byte but CSS white space.
  constexpr base::ByteSet<3> kNotSpace =
      base::none_of(base::ByteSet<3>{{base::ByteRange('\t', '\n'), base::ByteRange('\f', '\r'), ' '}});
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  std::size_t i = pos_;
  for (;;) {
    // A run of white space is mostly a line break and its indentation, a
    // block's worth; minified text has at most one byte of it.
    if (i < size && is(data[i], kSpace)) i = base::find_first<kNotSpace>(css_, i + 1);
    if (i + 1 < size && data[i] == '/' && data[i + 1] == '*') {
      bool unterminated = false;
      i = comment_end(i, unterminated);
      continue;
    }
    break;
  }
  pos_ = i;
}

namespace {

constexpr std::array<TokenType, 256> make_single_types() {
  std::array<TokenType, 256> t{};
  for (auto& v : t) v = TokenType::Delim;
  t['('] = TokenType::ParenthesisBlock;
  t[')'] = TokenType::CloseParenthesis;
  t['['] = TokenType::SquareBracketBlock;
  t[']'] = TokenType::CloseSquareBracket;
  t['{'] = TokenType::CurlyBracketBlock;
  t['}'] = TokenType::CloseCurlyBracket;
  t[';'] = TokenType::Semicolon;
  t[','] = TokenType::Comma;
  return t;
}

constexpr std::array<TokenType, 256> kSingleTypes = make_single_types();

// The closer of each block-opening token type; EndOfInput for the others.
constexpr std::array<TokenType, kTokenTypeCount> make_closers() {
  std::array<TokenType, kTokenTypeCount> t{};
  for (std::size_t i = 0; i < kTokenTypeCount; ++i) t[i] = closing_token(static_cast<TokenType>(i));
  return t;
}

constexpr std::array<TokenType, kTokenTypeCount> kClosers = make_closers();

constexpr std::uint32_t bit(TokenType type) { return 1u << static_cast<unsigned>(type); }

constexpr std::uint32_t kOneCharacterStops =
    bit(TokenType::Comma) | bit(TokenType::Semicolon) | bit(TokenType::CurlyBracketBlock) |
    bit(TokenType::CloseCurlyBracket) | bit(TokenType::ParenthesisBlock) | bit(TokenType::CloseParenthesis) |
    bit(TokenType::SquareBracketBlock) | bit(TokenType::CloseSquareBracket);

constexpr char kBadStops[] = "internal error: entered unreachable code";

// The bytes that skip_tokens() must look at: the one-character tokens that
// open, close or stop, the starts of strings and comments, and the bytes
// after which a token's extent depends on decoding (backslash, U+0000).
// Folding pairs "(" with ")", "[" with "{" and "]" with "}", so that each
// pair costs one comparison.
constexpr base::ByteSet<10> kLevelBytes{{base::ByteRange(')', ')', 0x01), base::ByteRange('{', '{', 0x20),
                                         base::ByteRange('}', '}', 0x20), ';', ',', '"', '\'', '/', '\\', '\0'}};

constexpr std::uint32_t kSeparatorStops = bit(TokenType::Comma) | bit(TokenType::Semicolon);

// The first level byte at or after `i` (or `size`); with kSeparators "," and
// ";" count.
template <bool kSeparators>
inline std::size_t next_level_byte(const unsigned char* data, std::size_t i, std::size_t size) noexcept {
  constexpr auto kSet = [] {
    if constexpr (kSeparators) return kLevelBytes;
    else return kBlockStructureBytes;
  }();
  return base::find_first<kSet>({reinterpret_cast<const char*>(data), size}, i);
}

}  // namespace

// Between level bytes lie only tokens that can neither open, close nor stop
// anything (idents, numbers, whitespace, hashes, delims, ...), and no such
// token runs into a level byte, with two exceptions: an escape or U+0000 in
// a name, and "url(" (the start of a URL token, which swallows quotes and
// brackets). So the scan jumps from level byte to level byte, remembering
// the last position known to be a token boundary; where an exception may
// apply it tokenizes exactly from that boundary through the token at hand.
// Without kSeparators, "," and ";" are passed over like the tokens around
// them, so they must not be in `stops`.
template <bool kUntilClosed, bool kSeparators>
void Tokenizer::skip_tokens(std::uint32_t stops, std::vector<TokenType>& blocks) {
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  // A token of `type` from `start` to `end`; true when the scan ends there
  // (pos_ is then set).
  auto apply = [&](TokenType type, std::size_t start, std::size_t end) {
    if (blocks.empty()) {
      if ((stops & bit(type)) != 0) {
        pos_ = start;
        return true;
      }
      TokenType closer = kClosers[static_cast<std::size_t>(type)];
      if (closer != TokenType::EndOfInput) blocks.push_back(closer);
    } else if (type == blocks.back()) {
      blocks.pop_back();
      if (kUntilClosed && blocks.empty()) {
        pos_ = end;
        return true;
      }
    } else {
      TokenType closer = kClosers[static_cast<std::size_t>(type)];
      if (closer != TokenType::EndOfInput) blocks.push_back(closer);
    }
    return false;
  };
  std::size_t boundary = pos_;
  std::size_t i = pos_;
  for (;;) {
    i = next_level_byte<kSeparators>(data, i, size);
    if (i >= size) break;
    unsigned char c = data[i];
    switch (c) {
      case '(':
        // Only a name of exactly "url" (as the last three bytes, since an
        // escaped one stops the scan at its backslash) can make this a URL.
        if (i - boundary >= 3 && base::equals_ignoring_ascii_case(css_.substr(i - 3, 3), "url")) break;
        [[fallthrough]];
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
      case ';':
      case ',':
        if (apply(kSingleTypes[c], i, i + 1)) return;
        boundary = ++i;
        continue;
      case '"':
      case '\'': {
        StringScan scan = scan_string(i, c);
        i = (scan.bad || scan.unterminated) ? scan.content_end : scan.content_end + 1;
        boundary = i;
        continue;
      }
      case '/':
        if (i + 1 < size && data[i + 1] == '*') {
          bool unterminated = false;
          i = comment_end(i, unterminated);
        } else {
          ++i;
        }
        boundary = i;
        continue;
      default:  // a backslash or U+0000
        break;
    }
    // Exactly, from the boundary through the token that holds byte i.
    std::size_t target = i;
    pos_ = boundary;
    do {
      std::size_t start = pos_;
      TokenType type = skip();
      if (apply(type, start, pos_)) return;
    } while (pos_ <= target);
    boundary = i = pos_;
  }
  pos_ = size;
}

void Tokenizer::skip_until(std::uint32_t stops, std::vector<TokenType>& blocks) {
  check_invariant((stops & ~kOneCharacterStops) == 0, kBadStops);
  if ((stops & kSeparatorStops) != 0) {
    skip_tokens<false, true>(stops, blocks);
  } else {
    skip_tokens<false, false>(stops, blocks);
  }
}

void Tokenizer::skip_blocks(std::vector<TokenType>& blocks) {
  if (!blocks.empty()) skip_tokens<true, false>(0, blocks);
}

std::size_t Tokenizer::scan_number(std::size_t start, bool& integer) const noexcept {
  std::size_t i = start;
  if (at(i) == '+' || at(i) == '-') ++i;
  while (has(i) && is(at(i), kDigit)) ++i;
  integer = true;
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
  return i;
}

void Tokenizer::consume_numeric(Token& t, std::size_t start) {
  bool integer = true;
  std::size_t i = scan_number(start, integer);
  t.has_sign = at(start) == '+' || at(start) == '-';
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
}

void Tokenizer::consume_ident_like(Token& t, std::size_t start) {
  bool decoded = false;
  std::string_view name = consume_name(decoded);
  t.value = name;
  t.value_decoded = decoded;
  if (at(pos_) == '(' && has(pos_)) {
    ++pos_;
    if (base::equals_ignoring_ascii_case(name, "url")) {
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

Tokenizer::StringScan Tokenizer::scan_string(std::size_t start, unsigned char quote) const noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(css_.data());
  std::size_t size = css_.size();
  StringScan scan;
  std::size_t i = start + 1;
  for (;;) {
    while (i < size && !is(data[i], kStringStop)) ++i;
    if (i >= size) {
      scan.unterminated = true;
      break;
    }
    unsigned char c = data[i];
    if (c == quote) break;
    if (c == '"' || c == '\'') {
      ++i;
      continue;
    }
    if (is(c, kNewline)) {
      // An unescaped newline breaks the string; the newline is not consumed.
      scan.bad = true;
      break;
    }
    scan.needs_decoding = true;
    if (c == 0) {
      ++i;
      continue;
    }
    // A backslash.
    if (i + 1 >= size) {
      ++i;  // at the end of the text it is dropped
      continue;
    }
    if (is(data[i + 1], kNewline)) {
      i += (data[i + 1] == '\r' && at(i + 2) == '\n' && has(i + 2)) ? 3 : 2;
      continue;
    }
    char32_t cp = 0;
    i = consume_escape(i + 1, cp);
  }
  scan.content_end = i;
  return scan;
}

void Tokenizer::consume_string(Token& t, std::size_t start, char quote) {
  StringScan scan = scan_string(start, static_cast<unsigned char>(quote));
  std::size_t content_end = scan.content_end;
  if (scan.bad) {
    t.type = TokenType::BadString;
    t.value = css_.substr(start + 1, content_end - start - 1);
    t.source = css_.substr(start, content_end - start);
    pos_ = content_end;
    return;
  }
  t.unterminated = scan.unterminated;
  pos_ = scan.unterminated ? content_end : content_end + 1;
  t.type = TokenType::QuotedString;
  t.source = css_.substr(start, pos_ - start);
  if (!scan.needs_decoding) {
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
      out += base::encode_utf8(base::kReplacementCharacter, out);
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

std::size_t Tokenizer::comment_end(std::size_t start, bool& unterminated) const noexcept {
  // The first "*/" is the first "/" after a "*" that is not part of the
  // opening "/*"; "/" is rare inside comments, so memchr finds it quickly.
  const char* data = css_.data();
  std::size_t size = css_.size();
  std::size_t i = start + 3;
  while (i < size) {
    const void* slash = std::memchr(data + i, '/', size - i);
    if (slash == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(slash) - data);
    if (data[i - 1] == '*') {
      unterminated = false;
      return i + 1;
    }
    ++i;
  }
  unterminated = true;
  return size;
}

void Tokenizer::consume_comment(Token& t, std::size_t start) {
  t.type = TokenType::Comment;
  bool unterminated = false;
  pos_ = comment_end(start, unterminated);
  t.unterminated = unterminated;
  t.value = unterminated ? css_.substr(start + 2) : css_.substr(start + 2, pos_ - start - 4);
  t.source = css_.substr(start, pos_ - start);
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
