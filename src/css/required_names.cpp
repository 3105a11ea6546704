#include "css/required_names.h"

#include "base/scan.h"

namespace morvane::css {
namespace {

constexpr bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool is_newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
// Every byte but the ASCII name characters: where a plain name ends.
constexpr base::ByteSet<4> kNotNameChar = base::none_of(base::ByteSet<4>{
    {base::ByteRange('a', 'z', 0x20), base::ByteRange('0', '9'), base::ByteRange('-'), base::ByteRange('_')}});

// The end of the ASCII name starting at `at`, or `at` where none starts.
std::size_t name_end(std::string_view s, std::size_t at) {
  std::size_t j = at;
  if (j < s.size() && s[j] == '-') ++j;
  if (j >= s.size() || !(is_name_start(s[j]) || (j > at && s[j] == '-'))) return at;
  return static_cast<std::size_t>(base::find_first_bytewise<kNotNameChar>(s.data() + j, s.data() + s.size()) -
                                  s.data());
}

}  // namespace

bool RequiredNames::skip_opaque() {
  const std::string_view s = text_;
  const std::size_t n = s.size();
  const char c = s[at_];
  if (c == '\\') {
    // Whatever is escaped belongs to a name: it is neither a block nor a
    // "." or "#" of a compound.
    at_ += 2;
    return at_ <= n;
  }
  if (c == '/') {
    const std::size_t close = s.find("*/", at_ + 2);
    at_ = close == std::string_view::npos ? n : close + 2;
    return close != std::string_view::npos;
  }
  // A string, up to its unescaped quote or a newline; an escaped newline
  // (CR LF counting as one) continues it.
  for (++at_; at_ < n; ++at_) {
    if (s[at_] == c) {
      ++at_;
      return true;
    }
    if (is_newline(s[at_])) return true;
    if (s[at_] == '\\') at_ += s.substr(at_ + 1, 2) == "\r\n" ? 2 : 1;
  }
  return false;
}

std::optional<RequiredName> RequiredNames::next() {
  const std::string_view s = text_;
  const std::size_t n = s.size();
  while (at_ < n) {
    const char c = s[at_];
    switch (c) {
      case '\\':
      case '"':
      case '\'':
        if (!skip_opaque()) at_ = n;
        continue;
      case '/':
        if (at_ + 1 < n && s[at_ + 1] == '*') {
          if (!skip_opaque()) at_ = n;
          continue;
        }
        break;
      case '(':
      case '[':
      case '{':
        if (depth_ == kMaxDepth) {
          at_ = n;
          continue;
        }
        closers_[depth_++] = c == '(' ? ')' : c == '[' ? ']' : '}';
        break;
      case ')':
      case ']':
      case '}':
        // A closer of another kind is a token inside the block; one outside
        // every block makes the text no selector at all.
        if (depth_ == 0) {
          at_ = n;
          continue;
        }
        if (closers_[depth_ - 1] == c) --depth_;
        break;
      case '.':
      case '#':
        if (depth_ == 0) {
          const std::size_t start = at_ + 1;
          const std::size_t end = name_end(s, start);
          if (end == start) break;
          at_ = end;
          // A name that goes on past ASCII or through an escape is another
          // name, and one followed by "(" is a function.
          if (end < n && (static_cast<unsigned char>(s[end]) >= 0x80 || s[end] == '\\' || s[end] == '(')) continue;
          return RequiredName{c == '.' ? RequiredName::Kind::Class : RequiredName::Kind::Id,
                              s.substr(start, end - start)};
        }
        break;
      default:
        break;
    }
    ++at_;
  }
  return std::nullopt;
}

}  // namespace morvane::css
