/*
 * Turns selector text into a flat ParsedSelectorList along two routes that share one class. run()
 * walks tokens by recursive descent: a list holds complex selectors, these hold compounds, and
 * :not() descends into a list again, one level deeper. run_simple() scans bytes and declines
 * whatever lies outside its subset. Both gather a complex selector left to right in the scratch's
 * Level for the current depth, then put it into the list with the subject compound first. Names
 * and values are copied into one text block sized up front, and the components hold views into it.
 */
#include "css/selector_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/scan.h"
#include "css/an_plus_b.h"
#include "css/ascii_name_bytes.h"
#include "css/tokenizer.h"

namespace morvane::css {
namespace {

bool has_ascii_upper(std::string_view text) { return std::any_of(text.begin(), text.end(), base::is_ascii_upper); }
// The characters the simple-selector reader accepts without the tokenizer:
// CSS white space, and the ASCII subset of name code points.
constexpr bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Digits and "-" are left out because neither starts an identifier by itself; identifier_end
// handles the leading hyphens.
constexpr bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Attributes whose values HTML compares ASCII case-insensitively.
constexpr std::array<std::string_view, 46> kCaseInsensitiveAttributes = {
    "dir",      "http-equiv", "rel",      "enctype",  "align",    "accept",   "nohref",    "lang",
    "bgcolor",  "direction",  "valign",   "checked",  "frame",    "link",     "accept-charset",
    "hreflang", "text",       "valuetype", "language", "nowrap",  "vlink",    "disabled",  "noshade",
    "codetype", "defer",      "noresize", "target",   "scrolling", "rules",   "scope",     "rev",
    "media",    "method",     "charset",  "alink",    "selected", "multiple", "color",     "shape",
    "type",     "clear",      "compact",  "face",     "declare",  "axis",     "readonly",
};

// Compares exactly, so the caller has to pass the lower-cased form of the name, as parse_attribute
// does.
bool is_case_insensitive_attribute(std::string_view lower_name) {
  return std::find(kCaseInsensitiveAttributes.begin(), kCaseInsensitiveAttributes.end(), lower_name) !=
         kCaseInsensitiveAttributes.end();
}

struct NamedKind {
  std::string_view name;
  ComponentKind kind;
};

constexpr std::array<NamedKind, 9> kStructuralPseudoClasses = {{
    {"first-child", ComponentKind::FirstChild},
    {"last-child", ComponentKind::LastChild},
    {"only-child", ComponentKind::OnlyChild},
    {"first-of-type", ComponentKind::FirstOfType},
    {"last-of-type", ComponentKind::LastOfType},
    {"only-of-type", ComponentKind::OnlyOfType},
    {"root", ComponentKind::Root},
    {"empty", ComponentKind::Empty},
    {"scope", ComponentKind::Root},  // no scope element is ever set
}};

// Looked up only for a Function token, so ":nth-child" without parentheses is an unknown name and
// an error.
constexpr std::array<NamedKind, 4> kNthPseudoClasses = {{
    {"nth-child", ComponentKind::NthChild},
    {"nth-last-child", ComponentKind::NthLastChild},
    {"nth-of-type", ComponentKind::NthOfType},
    {"nth-last-of-type", ComponentKind::NthLastOfType},
}};

struct NamedPseudoClass {
  std::string_view name;
  PseudoClass pseudo_class;
};

constexpr std::array<NamedPseudoClass, 10> kSystemPseudoClasses = {{
    {"any-link", PseudoClass::AnyLink},
    {"link", PseudoClass::Link},
    {"visited", PseudoClass::Visited},
    {"active", PseudoClass::Active},
    {"focus", PseudoClass::Focus},
    {"hover", PseudoClass::Hover},
    {"enabled", PseudoClass::Enabled},
    {"disabled", PseudoClass::Disabled},
    {"checked", PseudoClass::Checked},
    {"indeterminate", PseudoClass::Indeterminate},
}};

}  // namespace

std::optional<PseudoClass> system_pseudo_class_named(std::string_view name) {
  for (const NamedPseudoClass& p : kSystemPseudoClasses) {
    if (base::equals_ignoring_ascii_case(name, p.name)) return p.pseudo_class;
  }
  return std::nullopt;
}

// One object serves one parse: run() and run_simple() move list_ out, and used_ never goes back to
// 0. The levels belong to the scratch, so it must outlive the parser, and two parsers must not
// work on one scratch at the same time.
class SelectorParser {
 public:
  // Takes the spare list out of the scratch. Its old components are views into its old text, so
  // they are cleared before that block is replaced or overwritten.
  SelectorParser(std::string_view text, SelectorParseScratch& scratch)
      : text_(text),
        tokenizer_(text),
        list_(std::move(scratch.spare_)),
        capacity_(text.size() * 6 + 16),
        levels_(scratch.levels_),
        scratch_(scratch) {
    // The storage of a list parsed before, emptied (a moved-from list is
    // empty already).
    list_.selectors_.clear();
    list_.nested_.clear();
    list_.components_.clear();
    // Every stored text is a decoded token value, at most three bytes per
    // source byte (U+0000 and a lone trailing backslash become U+FFFD), kept
    // as written and possibly lower-cased: six bytes per source byte bound it.
    // Left uninitialised: only what store() wrote is ever read.
    if (list_.text_capacity_ < capacity_) {
      // Rounded up, so that the block serves longer selectors later on.
      const std::size_t size = std::max<std::size_t>(capacity_, 256);
      // For "a.b" the bound is 3 * 6 + 16 = 34 bytes, and the block gets 256. The block is never
      // replaced later in the parse, which is what keeps the views returned by store() valid.
      list_.text_.reset(new char[size]);
      list_.text_capacity_ = size;
    }
  }
  // A list that was not handed out goes back for the next parse.
  ~SelectorParser() { scratch_.recycle(std::move(list_)); }
  SelectorParser(const SelectorParser&) = delete;
  SelectorParser& operator=(const SelectorParser&) = delete;

  std::expected<ParsedSelectorList, SelectorParseError> run() {
    std::vector<Counted>& selectors = levels_[0].list;
    selectors.clear();
    // At the top level parse_list takes ")" as an error, so success means that the whole text was
    // read. On failure the half-filled list stays in list_ and the destructor gives it back to the
    // scratch.
    if (!parse_list(selectors, 0, false) || !peek().is(TokenType::EndOfInput)) {
      return std::unexpected(SelectorParseError{error_position_});
    }
    list_.selectors_.reserve(selectors.size());
    // The separate counts are dropped here; only an enclosing :not() needs them beside the packed
    // specificity.
    for (const Counted& s : selectors) list_.selectors_.push_back(s.selector);
    return std::move(list_);
  }

  // One complex selector of type selectors, "*", ids, classes, pseudo-classes
  // without arguments and combinators over ASCII identifiers, read straight
  // from the text, as run() would read it; nothing for any other text, valid
  // or not.
  std::optional<ParsedSelectorList> run_simple() {
    const std::string_view s = text_;
    const std::size_t n = s.size();
    // The end of the identifier at `at`, or 0 where none starts or where one
    // would go on past ASCII (an escape, a non-ASCII code point) or be read
    // as something else ("-->").
    auto identifier_end = [&](std::size_t at) -> std::size_t {
      // An identifier ends at least one byte after `at`, so 0 cannot be mistaken for a real end.
      // "-a" and "--x" are accepted, while "-" alone and "-1" give 0. Passing `at` equal to n is
      // allowed and gives 0 too.
      std::size_t j = at;
      if (j < n && s[j] == '-') {
        ++j;
        if (j < n && s[j] == '-' && j + 1 < n && s[j + 1] == '>') return 0;
        if (j < n && s[j] == '-') {
          ++j;
        } else if (j < n && is_name_start(s[j])) {
          ++j;
        } else {
          return 0;
        }
      } else if (j < n && is_name_start(s[j])) {
        ++j;
      } else {
        return 0;
      }
      j = static_cast<std::size_t>(base::find_first_bytewise<kNotAsciiNameChar>(s.data() + j, s.data() + n) - s.data());
      // A "(" straight after the name would make it a function token, which only the tokenizer
      // route handles.
      if (j < n && (static_cast<unsigned char>(s[j]) >= 0x80 || s[j] == '\\' || s[j] == '(')) return 0;
      return j;
    };
    Level& level = levels_[0];
    level.components.clear();
    level.compound_starts.clear();
    level.combinators.clear();
    SpecificityCounts counts;
    std::size_t i = 0;
    while (i < n && is_white_space(s[i])) ++i;
    for (;;) {
      // Records where this compound begins in the flat component array; its end is the next start,
      // or the end of the array for the last one.
      level.compound_starts.push_back(static_cast<std::uint32_t>(level.components.size()));
      bool any = false;
      if (i < n && s[i] == '*') {
        // Forms with "|" are left to run(), which accepts "*|a" and reports "a|b" as an error.
        if (i + 1 < n && s[i + 1] == '|') return std::nullopt;
        ++i;
        // "*" counts as something read but adds no component and no specificity, so "*.x" stores
        // the same as ".x", and "*" alone becomes an empty component range.
        any = true;
      } else if (const std::size_t end = identifier_end(i)) {
        if (end < n && s[end] == '|') return std::nullopt;
        push_local_name(level.components, s.substr(i, end - i));
        ++counts.types;
        i = end;
        any = true;
      }
      while (i < n && (s[i] == '#' || s[i] == '.' || s[i] == ':')) {
        const std::size_t end = identifier_end(i + 1);
        if (end == 0) return std::nullopt;
        if (s[i] == ':') {
          // A pseudo-class without arguments (a function, "::" and escapes
          // are the parser's).
          Component c;
          if (!pseudo_class_named(s.substr(i + 1, end - i - 1), c)) return std::nullopt;
          level.components.push_back(c);
          ++counts.classes;
          i = end;
          any = true;
          continue;
        }
        Component c;
        c.kind = s[i] == '#' ? ComponentKind::Id : ComponentKind::Class;
        // The value is copied rather than viewed in the source, so the list does not depend on the
        // caller's text staying alive.
        c.value = store(s.substr(i + 1, end - i - 1), false);
        level.components.push_back(c);
        ++(c.kind == ComponentKind::Id ? counts.ids : counts.classes);
        i = end;
        any = true;
      }
      // Reached by empty text, by a leading combinator as in "> a", and by a dangling one as in "a
      // >".
      if (!any) return std::nullopt;
      // Remembering the end before white space is skipped tells "a b", a descendant, from "a[b]",
      // where something unsupported follows directly. Trailing white space reaches the end of the
      // text first and adds no combinator.
      const std::size_t compound_end = i;
      while (i < n && is_white_space(s[i])) ++i;
      if (i == n) break;
      if (s[i] == '>' || s[i] == '+' || s[i] == '~') {
        level.combinators.push_back(s[i] == '>'   ? Combinator::Child
                                    : s[i] == '+' ? Combinator::NextSibling
                                                  : Combinator::LaterSibling);
        ++i;
        while (i < n && is_white_space(s[i])) ++i;
      } else if (i > compound_end) {
        // This may be pushed too early, as for "a , b", but the next turn finds no compound at the
        // comma and declines the whole text.
        level.combinators.push_back(Combinator::Descendant);
      } else {
        return std::nullopt;
      }
    }
    Counted selector;
    // The swap leaves the list's former storage in the level, where the next parse clears and
    // refills it. With several compounds the order has to be reversed, so they go through
    // store_complex instead.
    if (level.compound_starts.size() == 1) {
      // One compound reads the same in either direction: its components
      // become the list's as they are (the list has none yet), and the
      // list's storage serves the next parse.
      std::swap(list_.components_, level.components);
      selector.selector.begin = 0;
      selector.selector.end = static_cast<std::uint32_t>(list_.components_.size());
      selector.selector.specificity = counts.packed();
    } else {
      store_complex(level, counts, selector);
    }
    list_.selectors_.push_back(selector.selector);
    return std::move(list_);
  }

 private:
  using Counted = SelectorParseScratch::Counted;
  using Level = SelectorParseScratch::Level;

  Token next() {
    if (peeked_) {
      Token t = *peeked_;
      peeked_.reset();
      return t;
    }
    for (;;) {
      Token t = tokenizer_.next();
      if (!t.is(TokenType::Comment)) return t;
    }
  }

  // The reference points into peeked_, and next() empties that. Use what is needed from the token,
  // or copy it, before calling next().
  const Token& peek() {
    if (!peeked_) peeked_ = next();
    return *peeked_;
  }

  // The result matters in parse_complex, where white space with no explicit combinator after it
  // means a descendant.
  bool skip_whitespace() {
    bool any = false;
    while (peek().is(TokenType::WhiteSpace)) {
      next();
      any = true;
    }
    return any;
  }

  // The end of the text closes every open block (CSS Syntax), so
  // "a:not(.x" and "[href" are complete.
  static bool closes(const Token& t, TokenType closer) { return t.is(closer) || t.is(TokenType::EndOfInput); }

  // Returns false in every case so that callers can write "return fail(token)". Each caller passes
  // the failure straight up, so the position stays that of the first offending token.
  bool fail(const Token& at) {
    error_position_ = at.start;
    return false;
  }

  std::string_view store(std::string_view text, bool lower) {
    // used_ never exceeds capacity_, so the subtraction cannot wrap. The limit is the bound
    // computed for this text, which may be smaller than the block being reused.
    check_invariant(text.size() <= capacity_ - used_, "Size overflow");
    char* out = list_.text_.get() + used_;
    if (lower) {
      for (std::size_t i = 0; i < text.size(); ++i) out[i] = base::to_ascii_lower(text[i]);
    } else if (!text.empty()) {
      std::memcpy(out, text.data(), text.size());
    }
    used_ += text.size();
    return std::string_view(out, text.size());
  }

  SelectorName store_name(std::string_view text) {
    SelectorName name;
    name.as_written = store(text, false);
    // Without upper-case letters both views share the same bytes: "div" takes 3 bytes and "DIV"
    // takes 6.
    name.lower = has_ascii_upper(text) ? store(text, true) : name.as_written;
    return name;
  }

  // complex ( "," complex )*, up to the end of the text, or up to a ")"
  // (left unconsumed) when `nested`.
  bool parse_list(std::vector<Counted>& out, std::size_t depth, bool nested) {
    // Each turn must read one complex selector, so an empty text, ":not()" and a trailing comma as
    // in "a," all fail in parse_complex. On success `out` therefore holds at least one selector,
    // which the :not() branch relies on.
    skip_whitespace();
    for (;;) {
      Counted selector;
      if (!parse_complex(selector, depth, nested)) return false;
      out.push_back(selector);
      const Token& t = peek();
      if (t.is(TokenType::Comma)) {
        next();
        skip_whitespace();
        continue;
      }
      if (t.is(TokenType::EndOfInput) || (nested && t.is(TokenType::CloseParenthesis))) return true;
      return fail(t);
    }
  }

  bool parse_complex(Counted& out, std::size_t depth, bool nested) {
    // Nested selectors work in levels_[depth + 1] and beyond, and levels_ is never resized, so
    // this reference and the compounds gathered so far survive the recursion.
    Level& level = levels_[depth];
    level.components.clear();
    level.compound_starts.clear();
    level.combinators.clear();
    SpecificityCounts counts;
    for (;;) {
      level.compound_starts.push_back(static_cast<std::uint32_t>(level.components.size()));
      bool any = false;
      if (!parse_compound(level.components, counts, depth, any)) return false;
      if (!any) return fail(peek());
      const bool whitespace = skip_whitespace();
      const Token& t = peek();
      // Tested before any combinator is pushed, so the white space in "a , b" does not count as a
      // descendant. At this point there is one combinator fewer than there are compounds.
      if (t.is(TokenType::EndOfInput) || t.is(TokenType::Comma) ||
          (nested && t.is(TokenType::CloseParenthesis))) {
        break;
      }
      // Explicit combinators come before the white-space test, because in "a > b" white space has
      // been skipped as well. The delimiter must be read before next() discards the token.
      if (t.is_delim('>') || t.is_delim('+') || t.is_delim('~')) {
        level.combinators.push_back(t.delim == '>'   ? Combinator::Child
                                    : t.delim == '+' ? Combinator::NextSibling
                                                     : Combinator::LaterSibling);
        next();
        skip_whitespace();
      } else if (whitespace) {
        level.combinators.push_back(Combinator::Descendant);
      } else {
        return fail(t);
      }
    }
    store_complex(level, counts, out);
    return true;
  }

  // The complex selector read into `level`, stored right to left: the
  // subject compound first.
  void store_complex(const Level& level, const SpecificityCounts& counts, Counted& out) {
    // For "a > b.c" the level holds components [a, b, .c], starts [0, 1] and combinators [Child];
    // the list receives [b, .c, Child, a]. Compounds are reversed, but the order inside each is
    // kept. A selector nested in :not() is stored while the outer one is still in its level, so
    // each selector's range stays contiguous.
    auto& components = list_.components_;
    components.reserve(components.size() + level.components.size() + level.combinators.size());
    out.selector.begin = static_cast<std::uint32_t>(components.size());
    for (std::size_t i = level.compound_starts.size(); i-- > 0;) {
      const std::size_t end = i + 1 < level.compound_starts.size() ? level.compound_starts[i + 1]
                                                                   : level.components.size();
      components.insert(components.end(), level.components.begin() + level.compound_starts[i],
                        level.components.begin() + static_cast<std::ptrdiff_t>(end));
      if (i > 0) {
        Component combinator;
        combinator.kind = ComponentKind::Combinator;
        // Entry i - 1 is the combinator between compounds i - 1 and i, so it lands between the two
        // in the reversed order as well.
        combinator.combinator = level.combinators[i - 1];
        components.push_back(combinator);
      }
    }
    out.selector.end = static_cast<std::uint32_t>(components.size());
    out.selector.specificity = counts.packed();
    // Kept unpacked as well, because an enclosing :not() adds them to its own counts.
    out.counts = counts;
  }

  // [type selector] subclass*; `any` tells whether anything was read.
  bool parse_compound(std::vector<Component>& out, SpecificityCounts& counts, std::size_t depth, bool& any) {
    if (!parse_type_selector(out, counts, any)) return false;
    for (;;) {
      // A token that starts no subclass selector is left unconsumed, for the caller to judge as a
      // combinator, a separator or an error. A hash that is not an IDHash ends up there too.
      const Token& t = peek();
      if (t.is(TokenType::IDHash)) {
        Component c;
        c.kind = ComponentKind::Id;
        c.value = store(t.value, false);
        out.push_back(c);
        ++counts.ids;
        next();
      } else if (t.is_delim('.')) {
        next();
        // Taken with next() and without skipping white space, so ". a" is an error.
        const Token name = next();
        if (!name.is(TokenType::Ident)) return fail(name);
        Component c;
        c.kind = ComponentKind::Class;
        c.value = store(name.value, false);
        out.push_back(c);
        ++counts.classes;
      } else if (t.is(TokenType::SquareBracketBlock)) {
        next();
        if (!parse_attribute(out)) return false;
        ++counts.classes;
      } else if (t.is(TokenType::Colon)) {
        next();
        if (!parse_pseudo_class(out, counts, depth)) return false;
      } else {
        return true;
      }
      any = true;
    }
  }

  // Reading nothing is a success with `any` left as it was, since a compound such as ".x" needs no
  // type selector.
  bool parse_type_selector(std::vector<Component>& out, SpecificityCounts& counts, bool& any) {
    const Token& first = peek();
    if (first.is(TokenType::Ident)) {
      const Token name = next();
      // "prefix|..." names a namespace prefix, and none is ever declared.
      if (peek().is_delim('|')) return fail(peek());
      push_local_name(out, name.value);
      ++counts.types;
      any = true;
      return true;
    }
    if (first.is_delim('*')) {
      next();
      any = true;
      if (!peek().is_delim('|')) return true;  // plain *
      next();
      const Token name = next();  // *|name or *|*
      if (name.is(TokenType::Ident)) {
        push_local_name(out, name.value);
        ++counts.types;
        return true;
      }
      // "*|*" adds no component, just like plain "*", and "*|name" above stores what plain "name"
      // does.
      return name.is_delim('*') || fail(name);
    }
    if (first.is_delim('|')) {
      next();
      any = true;
      const Token name = next();  // |name or |*: no namespace
      if (!name.is(TokenType::Ident) && !name.is_delim('*')) return fail(name);
      // "|a" becomes this component followed by the local name and counts as one type; "|*" is
      // this component alone and adds no specificity.
      Component ns;
      ns.kind = ComponentKind::Namespace;
      ns.name = store_name("");
      out.push_back(ns);
      if (name.is(TokenType::Ident)) {
        push_local_name(out, name.value);
        ++counts.types;
      }
      return true;
    }
    return true;
  }

  void push_local_name(std::vector<Component>& out, std::string_view name) {
    Component c;
    c.kind = ComponentKind::LocalName;
    c.name = store_name(name);
    out.push_back(c);
  }

  // After "[": [ns-part] name [op value [flag]] "]".
  bool parse_attribute(std::vector<Component>& out) {
    skip_whitespace();
    Component c;
    // Remembers that "*|" or "|" was written, which turns off the HTML case rule further down.
    bool namespace_part = false;
    Token t = next();
    if (t.is_delim('*') || t.is_delim('|')) {
      namespace_part = true;
      if (t.is_delim('*')) {
        c.any_namespace = true;
        t = next();
        if (!t.is_delim('|')) return fail(t);
      }
      t = next();
      if (!t.is(TokenType::Ident)) return fail(t);
    } else if (!t.is(TokenType::Ident)) {
      return fail(t);
    } else if (peek().is_delim('|')) {
      // This rejects "[a|b]" but not "[a|=b]", whose "|=" arrives as a single DashMatch token.
      return fail(peek());  // a declared prefix: none exists
    }
    c.name = store_name(t.value);
    skip_whitespace();
    t = next();
    if (closes(t, TokenType::CloseSquareBracket)) {
      c.kind = ComponentKind::AttributeExists;
      out.push_back(c);
      return true;
    }
    switch (t.type) {
      case TokenType::Delim:
        if (t.delim != '=') return fail(t);
        c.op = AttributeOperator::Equal;
        break;
      case TokenType::IncludeMatch: c.op = AttributeOperator::Includes; break;
      case TokenType::DashMatch: c.op = AttributeOperator::DashMatch; break;
      case TokenType::PrefixMatch: c.op = AttributeOperator::Prefix; break;
      case TokenType::SuffixMatch: c.op = AttributeOperator::Suffix; break;
      case TokenType::SubstringMatch: c.op = AttributeOperator::Substring; break;
      default: return fail(t);
    }
    skip_whitespace();
    t = next();
    // The value must be an identifier or a quoted string, so an unquoted number as in "[a=1]" is
    // an error.
    if (!t.is(TokenType::Ident) && !t.is(TokenType::QuotedString)) return fail(t);
    c.kind = ComponentKind::AttributeValue;
    c.value = store(t.value, false);
    skip_whitespace();
    t = next();
    std::optional<AttributeCase> flag;
    // A flag is a separate identifier after the value: "[a=b i]" has one, while "[a=bi]" is just
    // the value "bi".
    if (t.is(TokenType::Ident)) {
      if (base::equals_ignoring_ascii_case(t.value, "i")) {
        flag = AttributeCase::AsciiInsensitive;
      } else if (base::equals_ignoring_ascii_case(t.value, "s")) {
        flag = AttributeCase::Sensitive;
      } else {
        return fail(t);
      }
      skip_whitespace();
      t = next();
    }
    if (!closes(t, TokenType::CloseSquareBracket)) return fail(t);
    // A written flag wins over the attribute table. "[type=x]" ignores case in HTML, "[type=x s]"
    // is case-sensitive, and so is "[*|type=x]", because it has a namespace part.
    if (flag) {
      c.attribute_case = *flag;
    } else if (!namespace_part && is_case_insensitive_attribute(c.name.lower)) {
      c.attribute_case = AttributeCase::AsciiInsensitiveIfHtml;
    } else {
      c.attribute_case = AttributeCase::Sensitive;
    }
    out.push_back(c);
    return true;
  }

  // The pseudo-class without arguments named `name` (any case) into `c`;
  // false for a name the dialect does not have.
  static bool pseudo_class_named(std::string_view name, Component& c) {
    // `c` must arrive freshly constructed: its kind doubles as the not-found mark, and a different
    // kind left from earlier use would let an unknown name pass. Both readers come here, so they
    // accept the same names.
    for (const NamedKind& k : kStructuralPseudoClasses) {
      if (base::equals_ignoring_ascii_case(name, k.name)) c.kind = k.kind;
    }
    if (const std::optional<PseudoClass> pseudo_class = system_pseudo_class_named(name)) {
      c.kind = ComponentKind::NonTreeStructural;
      c.pseudo_class = *pseudo_class;
    }
    // Combinator is never a pseudo-class: the name was not found.
    return c.kind != ComponentKind::Combinator;
  }

  // After ":".
  bool parse_pseudo_class(std::vector<Component>& out, SpecificityCounts& counts, std::size_t depth) {
    const Token t = next();
    if (t.is(TokenType::Ident)) {
      Component c;
      if (!pseudo_class_named(t.value, c)) return fail(t);
      out.push_back(c);
      ++counts.classes;
      return true;
    }
    if (!t.is(TokenType::Function)) return fail(t);  // "::" and the like
    // These come before the depth test because their argument holds no selectors and needs no
    // further level.
    for (const NamedKind& k : kNthPseudoClasses) {
      if (!base::equals_ignoring_ascii_case(t.value, k.name)) continue;
      // Nothing is peeked right after next(), so the tokenizer stands just past "(".
      const auto an_plus_b = parse_an_plus_b(tokenizer_);
      if (!an_plus_b) return fail(t);
      skip_whitespace();
      if (const Token close = next(); !closes(close, TokenType::CloseParenthesis)) return fail(close);
      Component c;
      c.kind = k.kind;
      c.a = an_plus_b->a;
      c.b = an_plus_b->b;
      out.push_back(c);
      ++counts.classes;
      return true;
    }
    // The top level is depth 0, so 31 functions inside one another are accepted and the 32nd
    // fails. The deepest index used is then 31, within the 34 levels the scratch allocates.
    if (depth + 1 >= kMaxSelectorNesting) return fail(t);
    if (base::equals_ignoring_ascii_case(t.value, "not")) {
      // This level's list is free: the list being read here is one level up.
      std::vector<Counted>& inner = levels_[depth + 1].list;
      inner.clear();
      if (!parse_list(inner, depth + 1, true)) return false;
      next();  // the ")" (or the end) that ended the list
      Component c;
      c.kind = ComponentKind::Negation;
      // Taken after parse_list, when any :not() inside the argument has already appended its own
      // selectors. The entries pushed below therefore form one unbroken run of `count` from
      // `first`.
      c.first = static_cast<std::uint32_t>(list_.nested_.size());
      c.count = static_cast<std::uint32_t>(inner.size());
      // Adds the counts of the most specific argument and nothing for :not() itself: ":not(.a,
      // #b)" adds one id. On a tie the first argument stays.
      const Counted* most = &inner.front();
      for (const Counted& s : inner) {
        list_.nested_.push_back(s.selector);
        if (s.selector.specificity > most->selector.specificity) most = &s;
      }
      counts += most->counts;
      out.push_back(c);
      return true;
    }
    if (base::equals_ignoring_ascii_case(t.value, "host")) {
      skip_whitespace();
      // The argument never matches (no shadow hosts); read it for validity
      // and specificity, then drop it.
      Level& scratch = levels_[depth + 1];
      // Clearing the components is enough, since parse_compound touches nothing else in this
      // level. Text and nested selectors that the argument put into the list remain there, with no
      // stored component of the outer selector referring to them.
      scratch.components.clear();
      SpecificityCounts inner;
      bool any = false;
      // Reads a single compound, so ":host(a b)" fails at "b", where the closing parenthesis is
      // expected.
      if (!parse_compound(scratch.components, inner, depth + 1, any)) return false;
      if (!any) return fail(peek());
      skip_whitespace();
      if (const Token close = next(); !closes(close, TokenType::CloseParenthesis)) return fail(close);
      // The pseudo-class itself counts as one class on top of its argument: ":host(.a)" adds two.
      inner.classes += 1;
      counts += inner;
      Component c;
      c.kind = ComponentKind::Host;
      out.push_back(c);
      return true;
    }
    return fail(t);
  }

  std::string_view text_;
  Tokenizer tokenizer_;
  // Holds at most one token of lookahead. parse_an_plus_b reads the tokenizer directly, so this
  // must be empty when it is called.
  std::optional<Token> peeked_;
  ParsedSelectorList list_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::vector<Level>& levels_;
  SelectorParseScratch& scratch_;
  // Has a meaning only after a parse function has returned false.
  std::size_t error_position_ = 0;
};

std::expected<ParsedSelectorList, SelectorParseError> parse_selector_list(std::string_view text,
                                                                          SelectorParseScratch& scratch) {
  // The temporary parser lives until the result has been built; its destructor then returns the
  // storage to the scratch.
  return SelectorParser(text, scratch).run();
}

std::optional<ParsedSelectorList> parse_simple_selector_list(std::string_view text, SelectorParseScratch& scratch) {
  // After an empty result the same scratch can go straight to parse_selector_list, because each
  // parse clears what it uses.
  return SelectorParser(text, scratch).run_simple();
}

std::expected<ParsedSelectorList, SelectorParseError> parse_selector_list(std::string_view text) {
  // The scratch may end with this call: the returned list owns the block its views point into, and
  // moving the list does not move that block.
  SelectorParseScratch scratch;
  return parse_selector_list(text, scratch);
}

}  // namespace morvane::css
