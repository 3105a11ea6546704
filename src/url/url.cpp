/*
 * Parses a URL, with or without a base, into one normalized string plus offsets into it, and reads
 * the components back out as slices. parse checks the length and builds a Parser, whose
 * constructor trims and cleans the input; run then drives a state machine that appends to the
 * result's string and notes where components begin, and finish turns those notes into the Url's
 * 32-bit fields. The states share the output string and the offsets, so the order of appending and
 * noting matters. The accessors rely on finish having set the offsets together.
 */
#include "url/url.h"

#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "url/host.h"
#include "url/percent_encode.h"

namespace morvane::url {

std::string_view description(ParseError error) {
  switch (error) {
    case ParseError::EmptyHost: return "empty host";
    case ParseError::IdnaError: return "invalid international domain name";
    case ParseError::IdnaUnavailable:
#if defined(__APPLE__)
      return "libidn2.0.dylib could not be loaded, so international domain names cannot be processed";
#else
      return "libidn2.so.0 could not be loaded, so international domain names cannot be processed "
             "(install the Debian package libidn2-0)";
#endif
    case ParseError::InvalidPort: return "invalid port number";
    case ParseError::InvalidIpv4Address: return "invalid IPv4 address";
    case ParseError::InvalidIpv6Address: return "invalid IPv6 address";
    case ParseError::InvalidDomainCharacter: return "invalid domain character";
    case ParseError::RelativeUrlWithoutBase: return "relative URL without a base";
    case ParseError::RelativeUrlWithCannotBeABaseBase:
      return "relative URL with a cannot-be-a-base base";
    case ParseError::SetHostOnCannotBeABaseUrl:
      return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case ParseError::Overflow: return "URLs more than 4 GB are not supported";
  }
  return "";
}

std::string_view Url::scheme() const { return href().substr(0, scheme_end_); }

// The name starts after "://". Without a host username_end_ is only scheme_end_ + 1, so the
// subtraction would go below zero; hence the early return.
std::string_view Url::username() const {
  if (!has_host_)
    return {};
  return href().substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ + 1 >= host_start_ || serialization_[username_end_] != ':')
    return {};
  return href().substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::host() const { return href().substr(host_start_, host_end_ - host_start_); }

bool Url::has_host() const { return has_host_; }

// Empty also when the URL named its scheme's default port, which the parser drops.
std::optional<std::uint16_t> Url::port() const { return port_; }

std::string_view Url::pathname() const {
  return href().substr(pathname_start_, search_start_ - pathname_start_);
}

// The slice includes the '?'. A lone "?" reads as empty here though it stays in href();
// has_search_ tells that case from no query. hash() works the same way.
std::string_view Url::search() const {
  if (!has_search_ || hash_start_ - search_start_ <= 1)
    return {};
  return href().substr(search_start_, hash_start_ - search_start_);
}

std::string_view Url::hash() const {
  if (!has_hash_ || serialization_.size() - hash_start_ <= 1)
    return {};
  return href().substr(hash_start_);
}

bool Url::has_opaque_path() const { return opaque_path_; }

namespace {

enum class Scheme : std::uint8_t { NotSpecial, Ftp, File, Http, Https, Ws, Wss };

Scheme classify(std::string_view scheme) {
  if (scheme == "http") return Scheme::Http;
  if (scheme == "https") return Scheme::Https;
  if (scheme == "file") return Scheme::File;
  if (scheme == "ws") return Scheme::Ws;
  if (scheme == "wss") return Scheme::Wss;
  if (scheme == "ftp") return Scheme::Ftp;
  return Scheme::NotSpecial;
}

// The empty result for a non-special scheme compares unequal to every port, so run() keeps
// whatever port such a URL gives.
std::optional<std::uint16_t> default_port(Scheme scheme) {
  switch (scheme) {
    case Scheme::Ftp: return 21;
    case Scheme::Http:
    case Scheme::Ws: return 80;
    case Scheme::Https:
    case Scheme::Wss: return 443;
    case Scheme::File:
    case Scheme::NotSpecial: break;
  }
  return std::nullopt;
}

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Outside the 0 to 255 that at() gives for a byte, so a NUL in the input is not taken for the end.
constexpr int kEof = -1;

// Setting bit 0x20 folds upper case onto lower; kEof stays -1 and fails the test.
bool is_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter must be the whole first segment: "C|/x" counts, "C|x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// A dot may also be written as %2e or %2E, so the lengths to test are 2, 4 (one dot escaped) and 6
// (both).
bool is_double_dot(std::string_view s) {
  auto dot = [](std::string_view t) { return t == "." || is_single_dot(t); };
  if (s == "..")
    return true;
  if (s.size() == 4)
    return (s[0] == '.' && dot(s.substr(1))) || (s[3] == '.' && dot(s.substr(0, 3)));
  return s.size() == 6 && is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
}

// Bytes that end a run in the path state: the path percent-encode set and
// the segment terminators.
constexpr ByteSet kPathStop = detail::with(kPathSet, "/?#");
// Only special URLs treat a backslash as a slash; elsewhere it is copied into the path as it is.
constexpr ByteSet kSpecialPathStop = detail::with(kPathStop, "\\");

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

// The basic URL parser without state override. It writes the serialization
// straight into the result's string: components arrive in serialization
// order, so every state either appends or truncates (shortening a path,
// undoing a dot segment). Copies from the base are prefix copies of its
// serialization.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : base_(base) {
    while (!input.empty() && is_c0_control_or_space(input.front()))
      input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back()))
      input.remove_suffix(1);
    // memchr is vectorised; three calls beat one scalar pass.
    const auto has = [&](char c) { return std::memchr(input.data(), c, input.size()) != nullptr; };
    // Trimming has already removed these at the ends. When one remains inside, in_ comes to view
    // cleaned_, so a copied or moved Parser would still point at the old object's text.
    if (!input.empty() && (has('\t') || has('\n') || has('\r'))) {
      cleaned_.reserve(input.size());
      for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
          cleaned_.push_back(c);
      input = cleaned_;
    }
    in_ = input;
    n_ = static_cast<std::ptrdiff_t>(input.size());
    if (base_ != nullptr)
      base_scheme_ = classify(base_->scheme());
  }

  std::expected<Url, ParseError> run();

 private:
  std::string& out() { return url_.serialization_; }
  [[nodiscard]] bool special() const { return scheme_ != Scheme::NotSpecial; }
  [[nodiscard]] int at(std::ptrdiff_t i) const {
    return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof;
  }

  // Puts the userinfo and host offsets just past the ':' and clears host and port, as for a URL
  // without an authority. Calling it after has_host_ or port_ was set would lose them.
  void set_scheme(std::size_t scheme_end) {
    scheme_end_ = scheme_end;
    username_end_ = host_start_ = host_end_ = scheme_end + 1;
    has_host_ = false;
    port_.reset();
  }
  void mark_path_start() { pathname_start_ = out().size(); }

  // The base's scheme, ':', userinfo, host and port; the path starts after.
  void copy_base_authority() {
    const Url& b = *base_;
    // Without a host, pathname_start_ may lie behind a "/." that finish() put in. For "a:/.//x" it
    // is 4, but the copy ends at 2, after the ':', which leaves the marker out; finish() adds it
    // again if the new path needs it.
    const std::size_t end = b.has_host_ ? b.pathname_start_ : b.scheme_end_ + 1u;
    out().assign(b.href().substr(0, end));
    scheme_ = base_scheme_;
    scheme_end_ = b.scheme_end_;
    username_end_ = b.username_end_;
    host_start_ = b.host_start_;
    host_end_ = b.host_end_;
    has_host_ = b.has_host_;
    port_ = b.port_;
    mark_path_start();
  }
  void copy_base_path() {
    copy_base_authority();
    out().append(base_->pathname());
  }
  void copy_base_query() {
    // Asks has_search_ rather than search(), which is empty for a lone '?', so that the '?' is
    // carried over too.
    if (!base_->has_search_)
      return;
    query_start_ = out().size();
    out().append(base_->href().substr(base_->search_start_, base_->hash_start_ - base_->search_start_));
  }
  void start_query() {
    // The offset is noted before the append, so it points at the '?' itself; start_fragment does
    // the same with '#'.
    query_start_ = out().size();
    out().push_back('?');
  }
  void start_fragment() {
    fragment_start_ = out().size();
    out().push_back('#');
  }
  void begin_segment() {
    // segment_start_ is the '/' in front of the segment, so cutting there removes both.
    segment_start_ = out().size();
    out().push_back('/');
  }
  void enter_authority() {
    out().append("//");
    has_host_ = true;
  }

  // Removes the last path segment, keeping a lone normalized drive letter of
  // a file URL.
  void shorten() {
    // "/a/b" becomes "/a" and "/a" becomes empty. An empty path has no slash and is left alone.
    std::string& s = out();
    const std::string_view path = std::string_view(s).substr(pathname_start_);
    if (scheme_ == Scheme::File && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1)))
      return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos)
      s.resize(pathname_start_ + slash);
  }

  // The end of a path segment in the path state; `c` is the code point that
  // ended it.
  void finish_segment(int c) {
    // Dot segments are taken back after they were written. For "/a/b/.." the first cut leaves
    // "/a/b", shorten() leaves "/a", and at the end of the path a slash is added for "/a/". If a
    // slash follows, begin_segment writes it, and adding one here would double it.
    std::string& s = out();
    const std::string_view segment = std::string_view(s).substr(segment_start_ + 1);
    const bool slash_follows = c == '/' || (special() && c == '\\');
    if (is_double_dot(segment)) {
      s.resize(segment_start_);
      shorten();
      if (!slash_follows)
        s.push_back('/');
    } else if (is_single_dot(segment)) {
      s.resize(segment_start_);
      if (!slash_follows)
        s.push_back('/');
    } else if (scheme_ == Scheme::File && segment_start_ == pathname_start_ &&
               is_windows_drive_letter(segment)) {
      // The segment's text starts one past its slash, so this is the second character: "/C|"
      // becomes "/C:".
      s[segment_start_ + 2] = ':';
    }
  }

  std::expected<Url, ParseError> finish();

  std::string cleaned_;
  std::string_view in_;
  // Signed like the cursor in run(), which goes to -1 when the first character has to be read
  // again.
  std::ptrdiff_t n_ = 0;
  const Url* base_;
  Scheme base_scheme_ = Scheme::NotSpecial;
  Url url_;
  Scheme scheme_ = Scheme::NotSpecial;
  // The offsets are size_t until finish() has checked that they fit the 32-bit fields of Url.
  std::size_t scheme_end_ = 0;
  std::size_t username_end_ = 0;
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t pathname_start_ = 0;
  std::size_t segment_start_ = 0;
  std::size_t query_start_ = std::string::npos;
  std::size_t fragment_start_ = std::string::npos;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

std::expected<Url, ParseError> Parser::run() {
  out().reserve(in_.size() + (base_ != nullptr ? base_->href().size() : 0) + 8);

  State state = State::SchemeStart;
  std::ptrdiff_t p = 0;
  for (;;) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          out().push_back(base::to_ascii_lower(static_cast<char>(c)));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme: {
        // The whole run of scheme code points at once.
        std::ptrdiff_t end = p;
        for (int ch = at(end); is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.';
             ch = at(++end))
          out().push_back(base::to_ascii_lower(static_cast<char>(ch)));
        p = end;
        if (at(p) == ':') {
          // out() holds just the lowercased scheme here, so "HTTP:" is recognised; the ':' is
          // added only after set_scheme has taken its offset.
          scheme_ = classify(out());
          set_scheme(out().size());
          out().push_back(':');
          if (scheme_ == Scheme::File) {
            state = State::File;
          } else if (special() && base_ != nullptr && base_scheme_ == scheme_) {
            // "http:x" against an http base is relative, while against another scheme, or with no
            // base, it names the host x.
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            opaque_path_ = true;
            mark_path_start();
            state = State::OpaquePath;
          }
        } else {
          // No ':' ended the run, so this was not a scheme: "foo/bar" starts over from its first
          // character, and p at -1 becomes 0 at the bottom of the loop.
          out().clear();
          scheme_ = Scheme::NotSpecial;
          state = State::NoScheme;
          p = -1;
        }
        break;
      }

      case State::NoScheme:
        if (base_ == nullptr)
          return std::unexpected(ParseError::RelativeUrlWithoutBase);
        // A base such as "mailto:x" has no path to resolve against; only its fragment can be
        // replaced.
        if (base_->opaque_path_ && c != '#')
          return std::unexpected(ParseError::RelativeUrlWithCannotBeABaseBase);
        if (base_->opaque_path_) {
          // Scheme, opaque path and query of the base, a new fragment.
          out().assign(base_->href().substr(0, base_->hash_start_));
          scheme_ = base_scheme_;
          set_scheme(base_->scheme_end_);
          pathname_start_ = base_->pathname_start_;
          if (base_->has_search_)
            query_start_ = base_->search_start_;
          opaque_path_ = true;
          start_fragment();
          state = State::Fragment;
        } else if (base_scheme_ != Scheme::File) {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          enter_authority();
          state = State::Authority;
        } else {
          mark_path_start();
          begin_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // "scheme:" is written before looking at c because the authority states append "//" to it.
        // The branches that keep more of the base assign the string anew.
        out().assign(base_->href().substr(0, base_->scheme_end_ + 1u));
        scheme_ = base_scheme_;
        set_scheme(base_->scheme_end_);
        if (c == '/' || (special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_base_path();
          if (c == '?') {
            start_query();
            state = State::Query;
          } else if (c == '#') {
            copy_base_query();
            start_fragment();
            state = State::Fragment;
          } else if (c != kEof) {
            // The last base segment makes way for the reference: "/a/b" with "c" gives "/a/c".
            // With '?' or '#' the path stays whole, and the base's query survives only a fragment
            // or an empty reference.
            shorten();
            begin_segment();
            state = State::Path;
            --p;
          } else {
            copy_base_query();
          }
        }
        break;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          enter_authority();
          state = State::Authority;
        } else {
          copy_base_authority();
          begin_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/')
          ++p;
        else
          --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          enter_authority();
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority: {
        // The userinfo ends at the last '@' before the end of the authority;
        // encoding each further '@' as %40 is what the standard's buffer does.
        std::ptrdiff_t end = p;
        std::ptrdiff_t last_at = -1;
        for (; end < n_; ++end) {
          const int ch = at(end);
          if (ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\'))
            break;
          if (ch == '@')
            last_at = end;
        }
        const std::size_t user_start = out().size();
        if (last_at >= 0) {
          // Userinfo with nothing after its last '@' is refused for non-special schemes too,
          // although the Host state lets them have an empty host.
          if (last_at + 1 == end)
            return std::unexpected(ParseError::EmptyHost);
          const std::string_view userinfo =
              in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(last_at - p));
          // The first ':' splits name from password, so "a:b:c" has the password "b:c", its colon
          // encoded as %3A.
          const std::size_t colon = userinfo.find(':');
          append_percent_encoded(out(), userinfo.substr(0, colon), kUserinfoSet);
          username_end_ = out().size();
          if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
            out().push_back(':');
            append_percent_encoded(out(), userinfo.substr(colon + 1), kUserinfoSet);
          }
          if (out().size() != user_start)
            out().push_back('@');
          p = last_at;
        } else {
          username_end_ = user_start;
          --p;
        }
        state = State::Host;
        break;
      }

      case State::Host: {
        std::ptrdiff_t end = p;
        bool inside_brackets = false;
        for (; end < n_; ++end) {
          const int ch = at(end);
          if (ch == ':' && !inside_brackets)
            break;
          if (ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\'))
            break;
          if (ch == '[')
            inside_brackets = true;
          else if (ch == ']')
            inside_brackets = false;
        }
        const std::string_view buffer =
            in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        const bool to_port = at(end) == ':';
        if (buffer.empty() && (to_port || special()))
          return std::unexpected(ParseError::EmptyHost);
        host_start_ = out().size();
        if (auto host = parse_host(buffer, !special(), out()); !host)
          return std::unexpected(host.error());
        host_end_ = out().size();
        if (to_port) {
          state = State::Port;
          p = end;
        } else {
          state = State::PathStart;
          p = end - 1;
        }
        break;
      }

      case State::Port: {
        std::ptrdiff_t end = p;
        std::uint32_t value = 0;
        for (; end < n_ && is_digit(at(end)); ++end) {
          // Tested after each digit, so value never gets past 655359 and a long run of digits
          // can't wrap.
          value = value * 10 + static_cast<std::uint32_t>(at(end) - '0');
          if (value > 0xFFFF)
            return std::unexpected(ParseError::InvalidPort);
        }
        const int ch = at(end);
        if (!(ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')))
          return std::unexpected(ParseError::InvalidPort);
        if (end != p && default_port(scheme_) != value) {
          port_ = static_cast<std::uint16_t>(value);
          out().push_back(':');
          out().append(std::to_string(value));
        }
        state = State::PathStart;
        p = end - 1;
        break;
      }

      case State::File:
        scheme_ = Scheme::File;
        out().assign("file://");
        set_scheme(4);
        has_host_ = true;
        username_end_ = host_start_ = host_end_ = 7;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ != nullptr && base_scheme_ == Scheme::File) {
          copy_base_path();
          if (c == '?') {
            start_query();
            state = State::Query;
          } else if (c == '#') {
            copy_base_query();
            start_fragment();
            state = State::Fragment;
          } else if (c != kEof) {
            if (!starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p))))
              shorten();
            else
              out().resize(pathname_start_);
            begin_segment();
            state = State::Path;
            --p;
          } else {
            copy_base_query();
          }
        } else {
          mark_path_start();
          begin_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ != nullptr && base_scheme_ == Scheme::File) {
            copy_base_authority();
            const std::string_view base_path = base_->pathname();
            if (!starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p))) &&
                base_path.size() >= 3 && is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                (base_path.size() == 3 || base_path[3] == '/'))
              out().append(base_path.substr(0, 3));
          } else {
            mark_path_start();
          }
          begin_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost: {
        std::ptrdiff_t end = p;
        for (; end < n_; ++end) {
          const int ch = at(end);
          if (ch == '/' || ch == '\\' || ch == '?' || ch == '#')
            break;
        }
        const std::string_view buffer =
            in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        p = end - 1;
        if (is_windows_drive_letter(buffer)) {
          // The drive letter quirk: not a host but the first path segment.
          mark_path_start();
          begin_segment();
          // Written raw, as finish_segment turns a '|' into ':' once the Path state reaches the
          // end of the segment.
          out().append(buffer);
          state = State::Path;
        } else {
          if (!buffer.empty()) {
            if (auto host = parse_host(buffer, false, out()); !host)
              return std::unexpected(host.error());
            // For a file URL localhost is the same as no host. The test comes after parse_host so
            // that "LOCALHOST" matches as well.
            if (std::string_view(out()).substr(host_start_) == "localhost")
              out().resize(host_start_);
            host_end_ = out().size();
          }
          state = State::PathStart;
        }
        break;
      }

      case State::PathStart:
        mark_path_start();
        if (special()) {
          begin_segment();
          state = State::Path;
          if (c != '/' && c != '\\')
            --p;
        } else if (c == '?') {
          start_query();
          state = State::Query;
        } else if (c == '#') {
          start_fragment();
          state = State::Fragment;
        } else if (c != kEof) {
          begin_segment();
          state = State::Path;
          if (c != '/')
            --p;
        }
        break;

      case State::Path: {
        // Each turn takes one segment. The stop set mixes terminators with bytes to encode, and
        // the test after the run tells them apart. '%' is not in it, so "%2e" reaches
        // finish_segment unchanged.
        const bool is_special = special();
        const ByteSet& stop = is_special ? kSpecialPathStop : kPathStop;
        while (p < n_) {
          // A run of bytes that go in as they are, then one to encode.
          std::ptrdiff_t run_end = p;
          while (run_end < n_ && !stop.has(static_cast<unsigned char>(in_[static_cast<std::size_t>(run_end)])))
            ++run_end;
          out().append(in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(run_end - p)));
          p = run_end;
          if (p == n_)
            break;
          const char ch = in_[static_cast<std::size_t>(p)];
          if (ch == '/' || ch == '?' || ch == '#' || (is_special && ch == '\\'))
            break;
          append_percent_encoded_byte(out(), static_cast<unsigned char>(ch));
          ++p;
        }
        const int end = at(p);
        // Has to come before begin_segment, which moves segment_start_, and before a '?' or '#' is
        // appended, which would count as part of the segment.
        finish_segment(end);
        if (end == '/' || (is_special && end == '\\')) {
          begin_segment();
        } else if (end == '?') {
          start_query();
          state = State::Query;
        } else if (end == '#') {
          start_fragment();
          state = State::Fragment;
        }
        break;
      }

      case State::OpaquePath:
        for (; p < n_; ++p) {
          const char ch = in_[static_cast<std::size_t>(p)];
          if (ch == '?') {
            start_query();
            state = State::Query;
            break;
          }
          if (ch == '#') {
            start_fragment();
            state = State::Fragment;
            break;
          }
          // Only a space right before '?' or '#' is escaped: "a:b  ?q" with two spaces gives "a:b
          // %20?q".
          if (ch == ' ') {
            const int next = at(p + 1);
            if (next == '?' || next == '#')
              out().append("%20");
            else
              out().push_back(' ');
          } else {
            append_encoded(out(), static_cast<unsigned char>(ch), kC0ControlSet);
          }
        }
        break;

      case State::Query: {
        const ByteSet& set = special() ? kSpecialQuerySet : kQuerySet;
        std::ptrdiff_t end = p;
        while (end < n_ && in_[static_cast<std::size_t>(end)] != '#')
          ++end;
        append_percent_encoded(
            out(), in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)), set);
        p = end;
        if (p < n_) {
          start_fragment();
          state = State::Fragment;
        }
        break;
      }

      case State::Fragment:
        if (p < n_)
          append_percent_encoded(out(), in_.substr(static_cast<std::size_t>(p)), kFragmentSet);
        p = n_;
        break;
    }
    if (p >= n_)
      break;
    ++p;
  }
  return finish();
}

std::expected<Url, ParseError> Parser::finish() {
  std::string& s = out();
  // The path ends where the query begins, or else the fragment, so a slash in either of those is
  // not taken for part of it.
  const std::size_t path_end = query_start_ != std::string::npos    ? query_start_
                               : fragment_start_ != std::string::npos ? fragment_start_
                                                                      : s.size();
  // Without a host, a path starting with an empty segment would read back
  // as an authority: "/." keeps it a path.
  if (!has_host_ && !opaque_path_ && path_end - pathname_start_ >= 2 && s[pathname_start_] == '/' &&
      s[pathname_start_ + 1] == '/') {
    s.insert(pathname_start_, "/.");
    // For "a:/.//b" the path is "//b" at 2; after the insertion it is at 4, so pathname() does not
    // show the marker. Offsets behind the insertion move along, the earlier ones stay.
    pathname_start_ += 2;
    if (query_start_ != std::string::npos)
      query_start_ += 2;
    if (fragment_start_ != std::string::npos)
      fragment_start_ += 2;
  }
  // parse() bounded the input, but an encoded byte takes three and the base adds its own text, so
  // the result is measured again before the casts below.
  if (s.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(ParseError::Overflow);
  Url& u = url_;
  u.scheme_end_ = static_cast<std::uint32_t>(scheme_end_);
  u.username_end_ = static_cast<std::uint32_t>(username_end_);
  u.host_start_ = static_cast<std::uint32_t>(host_start_);
  u.host_end_ = static_cast<std::uint32_t>(host_end_);
  u.pathname_start_ = static_cast<std::uint32_t>(pathname_start_);
  u.has_hash_ = fragment_start_ != std::string::npos;
  // hash_start_ is set first, as search_start_ falls back to it; with neither part present both
  // are the string's length, and pathname() runs to the end.
  u.hash_start_ = static_cast<std::uint32_t>(u.has_hash_ ? fragment_start_ : s.size());
  u.has_search_ = query_start_ != std::string::npos;
  u.search_start_ = u.has_search_ ? static_cast<std::uint32_t>(query_start_) : u.hash_start_;
  u.port_ = port_;
  u.special_ = scheme_ != Scheme::NotSpecial;
  u.has_host_ = has_host_;
  u.opaque_path_ = opaque_path_;
  // url_ is moved out, so a Parser is good for one run.
  return std::move(url_);
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // Offsets are 32-bit; checked before a single byte is read.
  if (input.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(ParseError::Overflow);
  Parser parser(input, base);
  return parser.run();
}

}  // namespace morvane::url
