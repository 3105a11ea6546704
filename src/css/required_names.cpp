#include "css/required_names.h"

#include <array>
#include <cstdint>

#include "base/scan.h"
#include "css/ascii_name_bytes.h"

namespace morvane::css {
namespace {

// What a byte is to the reader.
enum class Byte : std::uint8_t {
  Other,
  NameStart,  // ASCII letter or "_"
  Digit,
  Hyphen,
  NonAscii,  // or U+0000, which is read as U+FFFD
  Space,       // CSS white space
  Combinator,  // ">", "+", "~"
  Pipe,
  Dot,
  Hash,
  Colon,
  Quote,
  Slash,
  Backslash,
  Open,   // "(", "[", "{"
  Close,  // ")", "]", "}"
};

constexpr std::array<Byte, 256> kBytes = [] {
  std::array<Byte, 256> table{};
  for (int c = 0; c < 256; ++c) {
    Byte b = Byte::Other;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') b = Byte::NameStart;
    if (c >= '0' && c <= '9') b = Byte::Digit;
    if (c >= 0x80 || c == 0) b = Byte::NonAscii;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') b = Byte::Space;
    if (c == '>' || c == '+' || c == '~') b = Byte::Combinator;
    if (c == '(' || c == '[' || c == '{') b = Byte::Open;
    if (c == ')' || c == ']' || c == '}') b = Byte::Close;
    if (c == '"' || c == '\'') b = Byte::Quote;
    switch (c) {
      case '-': b = Byte::Hyphen; break;
      case '|': b = Byte::Pipe; break;
      case '.': b = Byte::Dot; break;
      case '#': b = Byte::Hash; break;
      case ':': b = Byte::Colon; break;
      case '/': b = Byte::Slash; break;
      case '\\': b = Byte::Backslash; break;
      default: break;
    }
    table[static_cast<std::size_t>(c)] = b;
  }
  return table;
}();

Byte byte_at(std::string_view s, std::size_t i) { return kBytes[static_cast<unsigned char>(s[i])]; }
bool is_newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Whether the backslash at `i` starts an escape: it does unless a newline
// follows (at the end it escapes U+FFFD).
bool is_escape(std::string_view s, std::size_t i) { return i + 1 >= s.size() || !is_newline(s[i + 1]); }


// Past the escape at `at` (which is_escape): up to six hex digits and one
// white space (CR LF counting as one), one byte (the bytes after a
// multi-byte lead are name characters anyway), or nothing at the end.
std::size_t escape_end(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  if (i == s.size()) return i;
  if (!is_hex_digit(s[i])) return i + 1;
  for (std::size_t digits = 0; digits < 6 && i < s.size() && is_hex_digit(s[i]); ++digits) ++i;
  if (i < s.size() && byte_at(s, i) == Byte::Space) i += s.substr(i, 2) == "\r\n" ? 2 : 1;
  return i;
}

struct Word {
  std::size_t end;
  bool plain;  // an identifier of ASCII name characters only
};

// The word (an identifier, a number, a dimension) starting at `at`.
Word read_word(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  const Byte first = byte_at(s, at);
  bool plain = first == Byte::NameStart ||
               (first == Byte::Hyphen && at + 1 < n &&
                (byte_at(s, at + 1) == Byte::NameStart || byte_at(s, at + 1) == Byte::Hyphen));
  std::size_t i = at;
  while (i < n) {
    switch (byte_at(s, i)) {
      case Byte::NameStart:
      case Byte::Digit:
      case Byte::Hyphen:
        i = base::find_first<kNotAsciiNameChar>(s, i);
        continue;
      case Byte::NonAscii:
        plain = false;
        ++i;
        continue;
      case Byte::Backslash:
        if (!is_escape(s, i)) break;
        plain = false;
        i = escape_end(s, i);
        continue;
      default:
        break;
    }
    break;
  }
  // "-->" is a token of its own.
  if (i - at == 2 && first == Byte::Hyphen && i < n && s[i] == '>') plain = false;
  return {i, plain};
}

// What the plain word [start, end) is a name of, if anything, from the byte
// before it and the one after it.
[[gnu::always_inline]] inline std::optional<RequiredName::Kind> kind_of_word(std::string_view s, std::size_t start,
                                                                        std::size_t end) {
  // A function's name or a namespace prefix is no name of the element.
  if (end < s.size() && (s[end] == '(' || s[end] == '|')) return std::nullopt;
  if (start == 0) return RequiredName::Kind::LocalName;
  switch (byte_at(s, start - 1)) {
    case Byte::Dot:
      return RequiredName::Kind::Class;
    case Byte::Hash:
      return RequiredName::Kind::Id;
    case Byte::Colon:
      // "::" starts a pseudo-element.
      if (start >= 2 && s[start - 2] == ':') return std::nullopt;
      return RequiredName::Kind::PseudoClass;
    case Byte::Space:
    case Byte::Combinator:
    case Byte::Pipe:
      return RequiredName::Kind::LocalName;
    default:
      // After a comment, say: two words may run together into no selector.
      return std::nullopt;
  }
}

// Past the string or comment opened at `at`, or npos when the text ends
// inside it. A string ends at its unescaped quote or before a newline; an
// escaped newline (CR LF counting as one) continues it.
std::size_t opaque_end(std::string_view s, std::size_t at) {
  if (s[at] == '/') {
    const std::size_t close = s.find("*/", at + 2);
    return close == std::string_view::npos ? close : close + 2;
  }
  const char quote = s[at];
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == quote) return i + 1;
    if (is_newline(s[i])) return i;
    if (s[i] == '\\') i += s.substr(i + 1, 2) == "\r\n" ? 2 : 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<RequiredName> RequiredNames::next() {
  const std::string_view s = text_;
  const std::size_t n = s.size();
  while (at_ < n) {
    const char c = s[at_];
    switch (byte_at(s, at_)) {
      case Byte::NameStart: {
        // Most words are ASCII identifiers: their end is where the ASCII
        // name characters end, unless an escape or a non-ASCII character
        // goes on with it.
        const std::size_t start = at_;
        at_ = base::find_first<kNotAsciiNameChar>(s, at_ + 1);
        if (at_ < n && (byte_at(s, at_) == Byte::NonAscii || byte_at(s, at_) == Byte::Backslash)) {
          const Word word = read_word(s, start);
          at_ = word.end;
          if (!word.plain) continue;
        }
        if (depth_ > 0) continue;
        if (const std::optional<RequiredName::Kind> kind = kind_of_word(s, start, at_))
          return RequiredName{*kind, s.substr(start, at_ - start)};
        continue;
      }
      case Byte::Backslash:
        if (!is_escape(s, at_)) break;
        [[fallthrough]];
      case Byte::Digit:
      case Byte::Hyphen:
      case Byte::NonAscii: {
        const std::size_t start = at_;
        const Word word = read_word(s, at_);
        at_ = word.end;
        if (!word.plain || depth_ > 0) continue;
        if (const std::optional<RequiredName::Kind> kind = kind_of_word(s, start, word.end))
          return RequiredName{*kind, s.substr(start, word.end - start)};
        continue;
      }
      case Byte::Slash:
        if (at_ + 1 >= n || s[at_ + 1] != '*') break;
        [[fallthrough]];
      case Byte::Quote:
        at_ = opaque_end(s, at_);
        if (at_ == std::string_view::npos) at_ = n;
        continue;
      case Byte::Space:
        // Pieces start on a new, indented line: pass the whole run.
        while (++at_ < n && byte_at(s, at_) == Byte::Space) {
        }
        continue;
      case Byte::Open:
        if (depth_ == kMaxDepth) {
          at_ = n;
          continue;
        }
        closers_[depth_++] = c == '(' ? ')' : c == '[' ? ']' : '}';
        break;
      case Byte::Close:
        // A closer of another kind is a token inside the block; one outside
        // every block makes the text no selector at all.
        if (depth_ == 0) {
          at_ = n;
          continue;
        }
        if (closers_[depth_ - 1] == c) --depth_;
        break;
      default:
        break;
    }
    ++at_;
  }
  return std::nullopt;
}

}  // namespace morvane::css
