#include "html/parser/tokenizer.h"

#include <algorithm>
#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html/parser/char_ref.h"
#include "lib/internal_error.h"

namespace morvane::html {
namespace {

// Every state of the standard's tokenizer, in the standard's order.
enum class State : std::uint8_t {
  Data,
  RcData,
  RawText,
  ScriptData,
  PlainText,
  TagOpen,
  EndTagOpen,
  TagName,
  RcDataLessThanSign,
  RcDataEndTagOpen,
  RcDataEndTagName,
  RawTextLessThanSign,
  RawTextEndTagOpen,
  RawTextEndTagName,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentLessThanSignBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  CharacterReference,
  NamedCharacterReference,
  AmbiguousAmpersand,
  NumericCharacterReference,
  HexadecimalCharacterReferenceStart,
  DecimalCharacterReferenceStart,
  HexadecimalCharacterReference,
  DecimalCharacterReference,
  NumericCharacterReferenceEnd,
};

constexpr int kEof = -1;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool is_whitespace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(int c) { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr char to_lower(int c) { return static_cast<char>(is_upper(c) ? c + 0x20 : c); }
constexpr int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Bytes that end a run in the tag name and attribute name states; the rest
// are copied (lower-cased) in one loop.
constexpr auto kNameStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\t\n\f />\0=", 8)) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  return t;
}();

// Bytes that end a run in the unquoted attribute value state.
constexpr auto kUnquotedStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\t\n\f &>\0", 7)) t[c] = true;
  return t;
}();

// The first byte in [p, end) equal to a, b or c, or end. Character data,
// attribute values and comments are scanned with it, 16 bytes at a time.
const char* scan_for(const char* p, const char* end, char a, char b, char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

// The end of the ASCII run from p that needs no preprocessing (no CR, no
// byte >= 0x80).
const char* scan_plain_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(x, _mm_cmpeq_epi8(x, cr)));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\r') ++p;
  return p;
}

// Preprocessing of the input stream: a leading U+FEFF is dropped, CR and
// CRLF become LF, and every invalid UTF-8 sequence (each maximal subpart, as
// the standard's UTF-8 decoder has it) becomes U+FFFD, so that every later
// stage can take the text as valid UTF-8. U+0000 is left to the tokenizer.
void preprocess(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  const char* p = in.data();
  const char* const end = p + in.size();
  if (in.starts_with("\xEF\xBB\xBF")) p += 3;
  while (p < end) {
    const char* run_end = scan_plain_ascii(p, end);
    out.append(p, static_cast<std::size_t>(run_end - p));
    p = run_end;
    if (p == end) break;
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\r') {
      out.push_back('\n');
      ++p;
      if (p < end && *p == '\n') ++p;
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++p;
      continue;
    }
    const char* q = p + 1;
    bool valid = true;
    for (int k = 0; k < needed; ++k, ++q) {
      if (q == end) {
        valid = false;
        break;
      }
      const auto cont = static_cast<unsigned char>(*q);
      if (cont < lower || cont > upper) {
        valid = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (valid) {
      out.append(p, static_cast<std::size_t>(q - p));
    } else {
      // The byte that broke the sequence starts the next one.
      out.append(kReplacement);
    }
    p = q;
  }
}

// The length of the prefix of `in` that preprocessing would copy unchanged:
// up to the first CR or invalid UTF-8 sequence (0 when `in` starts with a
// U+FEFF). Ordinary documents are unchanged throughout.
std::size_t unchanged_prefix(std::string_view in) {
  if (in.starts_with("\xEF\xBB\xBF")) return 0;
  const auto* const begin = in.data();
  const char* p = begin;
  const char* const end = p + in.size();
  while (p < end) {
    p = scan_plain_ascii(p, end);
    if (p == end) break;
    const auto b = static_cast<unsigned char>(*p);
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      break;  // CR or a byte that starts no valid sequence
    }
    if (static_cast<std::size_t>(end - p) <= needed) break;
    bool valid = true;
    for (std::size_t k = 1; k <= needed; ++k) {
      const auto cont = static_cast<unsigned char>(p[k]);
      if (cont < lower || cont > upper) {
        valid = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (!valid) break;
    p += needed + 1;
  }
  return static_cast<std::size_t>(p - begin);
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (to_lower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  return true;
}

enum class Pending : std::uint8_t { None, StartTag, EndTag, Comment, Doctype, NullCharacter, EndOfFile };
enum class TextMode : std::uint8_t { None, Input, Buffer };

}  // namespace

struct Tokenizer::Impl {
  Impl(std::string_view source, bool borrow) {
    if (borrow && unchanged_prefix(source) == source.size()) {
      data = source.data();
      size = source.size();
      return;
    }
    preprocess(source, input);
    data = input.data();
    size = input.size();
  }

  // The preprocessed input; Characters tokens are views into it when they
  // need no rewriting.
  std::string input;
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;

  State state = State::Data;
  State return_state = State::Data;
  bool cdata_allowed = false;

  // The token that the state machine has finished, handed out after any
  // pending characters.
  Pending pending = Pending::None;
  bool finished = false;  // EndOfFile handed out

  // Pending characters: a range of the input while they are contiguous in
  // it, else a copy in text_buffer.
  TextMode text_mode = TextMode::None;
  std::size_t text_begin = 0;
  std::size_t text_end = 0;
  std::string text_buffer;

  // Positions in the input: the '<' that began a possible end tag in the
  // text states, the '&' of a character reference, and the letters after
  // "<" or "</" in the script double escape states.
  std::size_t lt_pos = 0;
  std::size_t amp_pos = 0;
  std::size_t letters_pos = 0;
  std::uint32_t char_ref_code = 0;

  // The current tag; attrs[0, attr_count) are its attributes, the vector
  // keeps its strings (and their capacity) from tag to tag.
  bool end_tag = false;
  bool self_closing = false;
  std::string tag_name;
  std::vector<TokenAttribute> attrs;
  std::size_t attr_count = 0;
  std::vector<std::uint32_t> attr_order;  // scratch for removing duplicates
  std::vector<std::uint8_t> attr_keep;
  std::string last_start_tag;

  std::string comment;

  std::string doctype_name;
  std::string public_id;
  std::string system_id;
  bool has_doctype_name = false;
  bool has_public_id = false;
  bool has_system_id = false;
  bool force_quirks = false;

  Token token;

  Token& next_token();
  void run();
  // Field by field: cheaper than assigning a fresh Token on every call.
  void reset_token(TokenType type) {
    token.type = type;
    token.text = {};
    token.tag_name = {};
    token.self_closing = false;
    token.attributes = {};
    token.doctype_name.reset();
    token.public_id.reset();
    token.system_id.reset();
    token.force_quirks = false;
  }

  int peek() const { return pos < size ? static_cast<unsigned char>(data[pos]) : kEof; }
  std::string_view rest() const { return {data + pos, size - pos}; }
  // Whitespace between attributes is ignored one character at a time by the
  // standard; skipping the run at once is the same and saves dispatches.
  void skip_whitespace() {
    while (pos < size && is_whitespace(static_cast<unsigned char>(data[pos]))) ++pos;
  }

  // --- characters -------------------------------------------------------
  void emit_input(std::size_t begin, std::size_t end) {
    if (begin == end) return;
    switch (text_mode) {
      case TextMode::None:
        text_mode = TextMode::Input;
        text_begin = begin;
        text_end = end;
        return;
      case TextMode::Input:
        if (text_end == begin) {
          text_end = end;
          return;
        }
        to_text_buffer();
        break;
      case TextMode::Buffer:
        break;
    }
    text_buffer.append(data + begin, end - begin);
  }
  // Characters that are not a copy of the input at this point.
  void emit_text(std::string_view text) {
    if (text_mode != TextMode::Buffer) to_text_buffer();
    text_buffer.append(text);
  }
  void to_text_buffer() {
    text_buffer.clear();
    if (text_mode == TextMode::Input) text_buffer.append(data + text_begin, text_end - text_begin);
    text_mode = TextMode::Buffer;
  }

  // --- tags -------------------------------------------------------------
  void start_tag(bool is_end) {
    end_tag = is_end;
    self_closing = false;
    tag_name.clear();
    attr_count = 0;
  }
  void start_attribute() {
    if (attr_count == attrs.size()) {
      attrs.emplace_back();
    } else {
      attrs[attr_count].name.clear();
      attrs[attr_count].value.clear();
    }
    ++attr_count;
  }
  std::string& attr_name() { return attrs[attr_count - 1].name; }
  std::string& attr_value() { return attrs[attr_count - 1].value; }
  bool appropriate_end_tag() const { return !last_start_tag.empty() && tag_name == last_start_tag; }
  void emit_tag() {
    remove_duplicate_attributes();
    if (!end_tag) last_start_tag = tag_name;
    pending = end_tag ? Pending::EndTag : Pending::StartTag;
  }
  void remove_duplicate_attributes();

  // --- comments and DOCTYPEs --------------------------------------------
  void start_comment() { comment.clear(); }
  void emit_comment() { pending = Pending::Comment; }
  void start_doctype() {
    doctype_name.clear();
    public_id.clear();
    system_id.clear();
    has_doctype_name = has_public_id = has_system_id = false;
    force_quirks = false;
  }
  void emit_doctype() { pending = Pending::Doctype; }

  // A token emitted together with the end of the input: the next run starts
  // in the data state, which emits EndOfFile straight away.
  void at_eof_then_data() { state = State::Data; }
  void emit_eof() { pending = Pending::EndOfFile; }

  // --- character references ---------------------------------------------
  bool in_attribute() const {
    return return_state == State::AttributeValueDoubleQuoted ||
           return_state == State::AttributeValueSingleQuoted || return_state == State::AttributeValueUnquoted;
  }
  // "Flush code points consumed as a character reference", for code points
  // that are the input from the '&' up to the current position.
  void flush_consumed_input() {
    if (in_attribute()) {
      attr_value().append(data + amp_pos, pos - amp_pos);
    } else {
      emit_input(amp_pos, pos);
    }
  }
  void flush_replacement(std::string_view text) {
    if (in_attribute()) {
      attr_value().append(text);
    } else {
      emit_text(text);
    }
  }
};

void Tokenizer::Impl::remove_duplicate_attributes() {
  const std::size_t n = attr_count;
  if (n < 2) return;
  std::size_t out = 1;
  if (n <= 16) {
    // Few attributes: compare each with the kept ones, compacting in place.
    for (std::size_t i = 1; i < n; ++i) {
      const std::string_view name = attrs[i].name;
      bool duplicate = false;
      for (std::size_t j = 0; j < out && !duplicate; ++j) {
        const std::string_view kept = attrs[j].name;
        duplicate = kept.size() == name.size() && (kept.empty() || kept[0] == name[0]) && kept == name;
      }
      if (duplicate) continue;
      if (out != i) std::swap(attrs[out], attrs[i]);  // keeps the dropped strings' capacity
      ++out;
    }
    attr_count = out;
    return;
  }
  // Many attributes: sort positions by (name, position) so that a huge tag
  // stays O(n log n); the first of each run of equal names is kept.
  attr_order.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) attr_order[i] = i;
  std::sort(attr_order.begin(), attr_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    const int cmp = attrs[a].name.compare(attrs[b].name);
    return cmp != 0 ? cmp < 0 : a < b;
  });
  attr_keep.assign(n, 1);
  for (std::size_t k = 1; k < n; ++k)
    if (attrs[attr_order[k]].name == attrs[attr_order[k - 1]].name) attr_keep[attr_order[k]] = 0;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!attr_keep[i]) continue;
    if (out != i) std::swap(attrs[out], attrs[i]);
    ++out;
  }
  attr_count = out;
}

Token& Tokenizer::Impl::next_token() {
  if (finished) {
    reset_token(TokenType::EndOfFile);  // the caller may have changed the one handed out
    return token;
  }
  if (pending == Pending::None) {
    text_mode = TextMode::None;
    run();
    if (text_mode != TextMode::None) {
      reset_token(TokenType::Characters);
      token.text = text_mode == TextMode::Input ? std::string_view(data + text_begin, text_end - text_begin)
                                                : std::string_view(text_buffer);
      text_mode = TextMode::None;
      return token;
    }
  }
  switch (pending) {
    case Pending::StartTag:
    case Pending::EndTag:
      reset_token(pending == Pending::StartTag ? TokenType::StartTag : TokenType::EndTag);
      token.tag_name = tag_name;
      token.self_closing = self_closing;
      if (pending == Pending::StartTag)
        token.attributes = std::span<TokenAttribute>(attrs.data(), attr_count);
      break;
    case Pending::Comment:
      reset_token(TokenType::Comment);
      token.text = comment;
      break;
    case Pending::Doctype:
      reset_token(TokenType::Doctype);
      if (has_doctype_name) token.doctype_name = doctype_name;
      if (has_public_id) token.public_id = public_id;
      if (has_system_id) token.system_id = system_id;
      token.force_quirks = force_quirks;
      break;
    case Pending::NullCharacter:
      reset_token(TokenType::NullCharacter);
      token.text = std::string_view("\0", 1);
      break;
    case Pending::EndOfFile:
      reset_token(TokenType::EndOfFile);
      finished = true;
      break;
    case Pending::None:
      throw InternalError("internal error: entered unreachable code: the tokenizer stopped without a token");
  }
  pending = Pending::None;
  return token;
}

// Runs the state machine until a token other than characters is complete
// (`pending`), or until pending characters must be handed out first. Stops
// right after each such token, so that the tree builder can switch the state
// or the CDATA flag before anything further is read.
void Tokenizer::Impl::run() {
  const char* const end = data + size;
  for (;;) {
    switch (state) {
      case State::Data: {
        const char* stop = scan_for(data + pos, end, '<', '&', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == '&') {
          return_state = State::Data;
          amp_pos = pos - 1;
          state = State::CharacterReference;
        } else if (c == '<') {
          // The tag open state's usual outcome, taken here directly.
          if (is_alpha(peek())) {
            start_tag(false);
            state = State::TagName;
          } else {
            state = State::TagOpen;
          }
        } else {
          return void(pending = Pending::NullCharacter);
        }
        break;
      }
      case State::RcData: {
        const char* stop = scan_for(data + pos, end, '<', '&', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == '&') {
          return_state = State::RcData;
          amp_pos = pos - 1;
          state = State::CharacterReference;
        } else if (c == '<') {
          lt_pos = pos - 1;
          state = State::RcDataLessThanSign;
        } else {
          emit_text(kReplacement);
        }
        break;
      }
      case State::RawText:
      case State::ScriptData: {
        const char* stop = scan_for(data + pos, end, '<', '\0', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == '<') {
          lt_pos = pos - 1;
          state = state == State::RawText ? State::RawTextLessThanSign : State::ScriptDataLessThanSign;
        } else {
          emit_text(kReplacement);
        }
        break;
      }
      case State::PlainText: {
        const char* stop = scan_for(data + pos, end, '\0', '\0', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        if (peek() == kEof) return emit_eof();
        ++pos;
        emit_text(kReplacement);
        break;
      }
      case State::TagOpen: {
        const int c = peek();
        if (c == '!') {
          ++pos;
          state = State::MarkupDeclarationOpen;
        } else if (c == '/') {
          ++pos;
          state = State::EndTagOpen;
        } else if (is_alpha(c)) {
          start_tag(false);
          state = State::TagName;
        } else if (c == '?') {
          start_comment();
          state = State::BogusComment;
        } else if (c == kEof) {
          emit_input(pos - 1, pos);
          return emit_eof();
        } else {
          emit_input(pos - 1, pos);
          state = State::Data;
        }
        break;
      }
      case State::EndTagOpen: {
        const int c = peek();
        if (is_alpha(c)) {
          start_tag(true);
          state = State::TagName;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
        } else if (c == kEof) {
          emit_input(pos - 2, pos);
          return emit_eof();
        } else {
          start_comment();
          state = State::BogusComment;
        }
        break;
      }
      case State::TagName: {
        const char* p = data + pos;
        while (p < end && !kNameStop[static_cast<unsigned char>(*p)]) ++p;
        tag_name.append(data + pos, static_cast<std::size_t>(p - (data + pos)));
        pos = static_cast<std::size_t>(p - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (is_whitespace(c)) {
          state = State::BeforeAttributeName;
        } else if (c == '/') {
          state = State::SelfClosingStartTag;
        } else if (c == '>') {
          state = State::Data;
          return emit_tag();
        } else if (is_upper(c)) {
          tag_name.push_back(to_lower(c));
        } else if (c == '\0') {
          tag_name.append(kReplacement);
        } else {
          tag_name.push_back(static_cast<char>(c));  // '=' is only a stop for attribute names
        }
        break;
      }

      // RCDATA, RAWTEXT and script data end tags. The temporary buffer of the
      // standard is always the input from lt_pos + 2 on, so "emit '</' and
      // the buffer" is the input from lt_pos.
      case State::RcDataLessThanSign:
      case State::RawTextLessThanSign:
      case State::ScriptDataLessThanSign: {
        const int c = peek();
        const State text = state == State::RcDataLessThanSign    ? State::RcData
                           : state == State::RawTextLessThanSign ? State::RawText
                                                                 : State::ScriptData;
        if (c == '/') {
          ++pos;
          state = text == State::RcData    ? State::RcDataEndTagOpen
                  : text == State::RawText ? State::RawTextEndTagOpen
                                           : State::ScriptDataEndTagOpen;
        } else if (c == '!' && text == State::ScriptData) {
          ++pos;
          emit_input(lt_pos, pos);
          state = State::ScriptDataEscapeStart;
        } else {
          emit_input(lt_pos, pos);
          state = text;
        }
        break;
      }
      case State::RcDataEndTagOpen:
      case State::RawTextEndTagOpen:
      case State::ScriptDataEndTagOpen:
      case State::ScriptDataEscapedEndTagOpen: {
        if (is_alpha(peek())) {
          start_tag(true);
          state = state == State::RcDataEndTagOpen       ? State::RcDataEndTagName
                  : state == State::RawTextEndTagOpen    ? State::RawTextEndTagName
                  : state == State::ScriptDataEndTagOpen ? State::ScriptDataEndTagName
                                                         : State::ScriptDataEscapedEndTagName;
        } else {
          emit_input(lt_pos, pos);
          state = state == State::RcDataEndTagOpen       ? State::RcData
                  : state == State::RawTextEndTagOpen    ? State::RawText
                  : state == State::ScriptDataEndTagOpen ? State::ScriptData
                                                         : State::ScriptDataEscaped;
        }
        break;
      }
      case State::RcDataEndTagName:
      case State::RawTextEndTagName:
      case State::ScriptDataEndTagName:
      case State::ScriptDataEscapedEndTagName: {
        const int c = peek();
        if (is_alpha(c)) {
          ++pos;
          tag_name.push_back(to_lower(c));
          break;
        }
        if (appropriate_end_tag()) {
          if (is_whitespace(c)) {
            ++pos;
            state = State::BeforeAttributeName;
            break;
          }
          if (c == '/') {
            ++pos;
            state = State::SelfClosingStartTag;
            break;
          }
          if (c == '>') {
            ++pos;
            state = State::Data;
            return emit_tag();
          }
        }
        emit_input(lt_pos, pos);
        state = state == State::RcDataEndTagName       ? State::RcData
                : state == State::RawTextEndTagName    ? State::RawText
                : state == State::ScriptDataEndTagName ? State::ScriptData
                                                       : State::ScriptDataEscaped;
        break;
      }

      case State::ScriptDataEscapeStart:
      case State::ScriptDataEscapeStartDash: {
        if (peek() == '-') {
          ++pos;
          emit_input(pos - 1, pos);
          state = state == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                        : State::ScriptDataEscapedDashDash;
        } else {
          state = State::ScriptData;
        }
        break;
      }
      case State::ScriptDataEscaped:
      case State::ScriptDataDoubleEscaped: {
        const char* stop = scan_for(data + pos, end, '-', '<', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        const bool twice = state == State::ScriptDataDoubleEscaped;
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == '-') {
          emit_input(pos - 1, pos);
          state = twice ? State::ScriptDataDoubleEscapedDash : State::ScriptDataEscapedDash;
        } else if (c == '<') {
          if (twice) {
            emit_input(pos - 1, pos);
            state = State::ScriptDataDoubleEscapedLessThanSign;
          } else {
            lt_pos = pos - 1;
            state = State::ScriptDataEscapedLessThanSign;
          }
        } else {
          emit_text(kReplacement);
        }
        break;
      }
      case State::ScriptDataEscapedDash:
      case State::ScriptDataEscapedDashDash:
      case State::ScriptDataDoubleEscapedDash:
      case State::ScriptDataDoubleEscapedDashDash: {
        const bool twice =
            state == State::ScriptDataDoubleEscapedDash || state == State::ScriptDataDoubleEscapedDashDash;
        const bool dash_dash =
            state == State::ScriptDataEscapedDashDash || state == State::ScriptDataDoubleEscapedDashDash;
        const State inside = twice ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == '-') {
          emit_input(pos - 1, pos);
          state = twice ? State::ScriptDataDoubleEscapedDashDash : State::ScriptDataEscapedDashDash;
        } else if (c == '<') {
          if (twice) {
            emit_input(pos - 1, pos);
            state = State::ScriptDataDoubleEscapedLessThanSign;
          } else {
            lt_pos = pos - 1;
            state = State::ScriptDataEscapedLessThanSign;
          }
        } else if (c == '>' && dash_dash) {
          emit_input(pos - 1, pos);
          state = State::ScriptData;
        } else if (c == '\0') {
          emit_text(kReplacement);
          state = inside;
        } else {
          emit_input(pos - 1, pos);
          state = inside;
        }
        break;
      }
      case State::ScriptDataEscapedLessThanSign: {
        const int c = peek();
        if (c == '/') {
          ++pos;
          state = State::ScriptDataEscapedEndTagOpen;
        } else if (is_alpha(c)) {
          emit_input(lt_pos, pos);
          letters_pos = pos;
          state = State::ScriptDataDoubleEscapeStart;
        } else {
          emit_input(lt_pos, pos);
          state = State::ScriptDataEscaped;
        }
        break;
      }
      case State::ScriptDataDoubleEscapeStart:
      case State::ScriptDataDoubleEscapeEnd: {
        const bool start = state == State::ScriptDataDoubleEscapeStart;
        const int c = peek();
        if (is_whitespace(c) || c == '/' || c == '>') {
          const bool script = equals_ignoring_ascii_case({data + letters_pos, pos - letters_pos}, "script");
          ++pos;
          emit_input(pos - 1, pos);
          if (start) {
            state = script ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
          } else {
            state = script ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
          }
        } else if (is_alpha(c)) {
          ++pos;
          emit_input(pos - 1, pos);
        } else {
          state = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
        }
        break;
      }
      case State::ScriptDataDoubleEscapedLessThanSign: {
        if (peek() == '/') {
          ++pos;
          emit_input(pos - 1, pos);
          letters_pos = pos;
          state = State::ScriptDataDoubleEscapeEnd;
        } else {
          state = State::ScriptDataDoubleEscaped;
        }
        break;
      }

      case State::BeforeAttributeName: {
        // The usual attribute, name="value" or name=value, is read here in
        // one go; anything else (upper case, U+0000, '&', the end of the
        // input) leaves the attribute to its own state at that point.
        for (;;) {
          skip_whitespace();
          int c = peek();
          if (c == '/' || c == kEof) {
            state = State::AfterAttributeName;
            break;
          }
          if (c == '>') {
            ++pos;
            state = State::Data;
            return emit_tag();
          }
          start_attribute();
          if (c == '=') {
            ++pos;
            attr_name().push_back('=');
            state = State::AttributeName;
            break;
          }
          const char* p = data + pos;
          while (p < end && !kNameStop[static_cast<unsigned char>(*p)]) ++p;
          attr_name().append(data + pos, static_cast<std::size_t>(p - (data + pos)));
          pos = static_cast<std::size_t>(p - data);
          if (peek() != '=') {
            state = State::AttributeName;
            break;
          }
          ++pos;
          skip_whitespace();
          c = peek();
          if (c == '"' || c == '\'') {
            ++pos;
            const char* stop = scan_for(data + pos, end, static_cast<char>(c), '&', '\0');
            attr_value().append(data + pos, static_cast<std::size_t>(stop - (data + pos)));
            pos = static_cast<std::size_t>(stop - data);
            if (peek() != c) {
              state = c == '"' ? State::AttributeValueDoubleQuoted : State::AttributeValueSingleQuoted;
              break;
            }
            ++pos;
            c = peek();  // the after attribute value (quoted) state
            if (is_whitespace(c)) {
              ++pos;
              continue;
            }
            if (c == '>') {
              ++pos;
              state = State::Data;
              return emit_tag();
            }
            state = State::AfterAttributeValueQuoted;
            break;
          }
          if (c == '>' || c == kEof) {
            state = State::BeforeAttributeValue;
            break;
          }
          p = data + pos;
          while (p < end && !kUnquotedStop[static_cast<unsigned char>(*p)]) ++p;
          attr_value().append(data + pos, static_cast<std::size_t>(p - (data + pos)));
          pos = static_cast<std::size_t>(p - data);
          c = peek();
          if (is_whitespace(c)) {
            ++pos;
            continue;
          }
          if (c == '>') {
            ++pos;
            state = State::Data;
            return emit_tag();
          }
          state = State::AttributeValueUnquoted;
          break;
        }
        break;
      }
      case State::AttributeName: {
        const char* p = data + pos;
        while (p < end && !kNameStop[static_cast<unsigned char>(*p)]) ++p;
        attr_name().append(data + pos, static_cast<std::size_t>(p - (data + pos)));
        pos = static_cast<std::size_t>(p - data);
        const int c = peek();
        if (is_whitespace(c) || c == '/' || c == '>' || c == kEof) {
          state = State::AfterAttributeName;
        } else if (c == '=') {
          ++pos;
          state = State::BeforeAttributeValue;
        } else if (is_upper(c)) {
          ++pos;
          attr_name().push_back(to_lower(c));
        } else {  // U+0000
          ++pos;
          attr_name().append(kReplacement);
        }
        break;
      }
      case State::AfterAttributeName: {
        skip_whitespace();
        const int c = peek();
        if (c == '/') {
          ++pos;
          state = State::SelfClosingStartTag;
        } else if (c == '=') {
          ++pos;
          state = State::BeforeAttributeValue;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_tag();
        } else if (c == kEof) {
          return emit_eof();
        } else {
          start_attribute();
          state = State::AttributeName;
        }
        break;
      }
      case State::BeforeAttributeValue: {
        skip_whitespace();
        const int c = peek();
        if (c == '"') {
          ++pos;
          state = State::AttributeValueDoubleQuoted;
        } else if (c == '\'') {
          ++pos;
          state = State::AttributeValueSingleQuoted;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_tag();
        } else {
          state = State::AttributeValueUnquoted;
        }
        break;
      }
      case State::AttributeValueDoubleQuoted:
      case State::AttributeValueSingleQuoted: {
        const char quote = state == State::AttributeValueDoubleQuoted ? '"' : '\'';
        const char* stop = scan_for(data + pos, end, quote, '&', '\0');
        attr_value().append(data + pos, static_cast<std::size_t>(stop - (data + pos)));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == quote) {
          state = State::AfterAttributeValueQuoted;
        } else if (c == '&') {
          return_state = state;
          amp_pos = pos - 1;
          state = State::CharacterReference;
        } else {
          attr_value().append(kReplacement);
        }
        break;
      }
      case State::AttributeValueUnquoted: {
        const char* p = data + pos;
        while (p < end && !kUnquotedStop[static_cast<unsigned char>(*p)]) ++p;
        attr_value().append(data + pos, static_cast<std::size_t>(p - (data + pos)));
        pos = static_cast<std::size_t>(p - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (is_whitespace(c)) {
          state = State::BeforeAttributeName;
        } else if (c == '&') {
          return_state = State::AttributeValueUnquoted;
          amp_pos = pos - 1;
          state = State::CharacterReference;
        } else if (c == '>') {
          state = State::Data;
          return emit_tag();
        } else {
          attr_value().append(kReplacement);
        }
        break;
      }
      case State::AfterAttributeValueQuoted: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
          state = State::BeforeAttributeName;
        } else if (c == '/') {
          ++pos;
          state = State::SelfClosingStartTag;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_tag();
        } else if (c == kEof) {
          return emit_eof();
        } else {
          state = State::BeforeAttributeName;
        }
        break;
      }
      case State::SelfClosingStartTag: {
        const int c = peek();
        if (c == '>') {
          ++pos;
          self_closing = true;
          state = State::Data;
          return emit_tag();
        }
        if (c == kEof) return emit_eof();
        state = State::BeforeAttributeName;
        break;
      }
      case State::BogusComment: {
        const char* stop = scan_for(data + pos, end, '>', '\0', '\0');
        comment.append(data + pos, static_cast<std::size_t>(stop - (data + pos)));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        }
        ++pos;
        if (c == '>') {
          state = State::Data;
          return emit_comment();
        }
        comment.append(kReplacement);
        break;
      }
      case State::MarkupDeclarationOpen: {
        const std::string_view ahead = rest();
        if (ahead.starts_with("--")) {
          pos += 2;
          start_comment();
          state = State::CommentStart;
        } else if (ahead.size() >= 7 && equals_ignoring_ascii_case(ahead.substr(0, 7), "doctype")) {
          pos += 7;
          state = State::Doctype;
        } else if (ahead.starts_with("[CDATA[")) {
          // Whether CDATA is allowed depends on the adjusted current node;
          // let the tree builder see the characters before it first.
          if (text_mode != TextMode::None) return;
          pos += 7;
          if (cdata_allowed) {
            state = State::CdataSection;
          } else {
            comment.assign("[CDATA[");
            state = State::BogusComment;
          }
        } else {
          start_comment();
          state = State::BogusComment;
        }
        break;
      }
      case State::CommentStart: {
        const int c = peek();
        if (c == '-') {
          ++pos;
          state = State::CommentStartDash;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_comment();
        } else {
          state = State::Comment;
        }
        break;
      }
      case State::CommentStartDash: {
        const int c = peek();
        if (c == '-') {
          ++pos;
          state = State::CommentEnd;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_comment();
        } else if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        } else {
          comment.push_back('-');
          state = State::Comment;
        }
        break;
      }
      case State::Comment: {
        const char* stop = scan_for(data + pos, end, '<', '-', '\0');
        comment.append(data + pos, static_cast<std::size_t>(stop - (data + pos)));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        }
        ++pos;
        if (c == '<') {
          comment.push_back('<');
          state = State::CommentLessThanSign;
        } else if (c == '-') {
          state = State::CommentEndDash;
        } else {
          comment.append(kReplacement);
        }
        break;
      }
      case State::CommentLessThanSign: {
        const int c = peek();
        if (c == '!') {
          ++pos;
          comment.push_back('!');
          state = State::CommentLessThanSignBang;
        } else if (c == '<') {
          ++pos;
          comment.push_back('<');
        } else {
          state = State::Comment;
        }
        break;
      }
      case State::CommentLessThanSignBang: {
        if (peek() == '-') {
          ++pos;
          state = State::CommentLessThanSignBangDash;
        } else {
          state = State::Comment;
        }
        break;
      }
      case State::CommentLessThanSignBangDash: {
        if (peek() == '-') {
          ++pos;
          state = State::CommentLessThanSignBangDashDash;
        } else {
          state = State::CommentEndDash;
        }
        break;
      }
      case State::CommentLessThanSignBangDashDash: {
        state = State::CommentEnd;  // '>' and EOF as well as anything else
        break;
      }
      case State::CommentEndDash: {
        const int c = peek();
        if (c == '-') {
          ++pos;
          state = State::CommentEnd;
        } else if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        } else {
          comment.push_back('-');
          state = State::Comment;
        }
        break;
      }
      case State::CommentEnd: {
        const int c = peek();
        if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_comment();
        }
        if (c == '!') {
          ++pos;
          state = State::CommentEndBang;
        } else if (c == '-') {
          ++pos;
          comment.push_back('-');
        } else if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        } else {
          comment.append("--");
          state = State::Comment;
        }
        break;
      }
      case State::CommentEndBang: {
        const int c = peek();
        if (c == '-') {
          ++pos;
          comment.append("--!");
          state = State::CommentEndDash;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_comment();
        } else if (c == kEof) {
          at_eof_then_data();
          return emit_comment();
        } else {
          comment.append("--!");
          state = State::Comment;
        }
        break;
      }

      case State::Doctype: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
          state = State::BeforeDoctypeName;
        } else if (c == kEof) {
          start_doctype();
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        } else {
          state = State::BeforeDoctypeName;
        }
        break;
      }
      case State::BeforeDoctypeName: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
          break;
        }
        start_doctype();
        if (c == '>') {
          ++pos;
          force_quirks = true;
          state = State::Data;
          return emit_doctype();
        }
        if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        }
        has_doctype_name = true;
        state = State::DoctypeName;  // the name state takes this character
        break;
      }
      case State::DoctypeName: {
        const int c = peek();
        if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        }
        ++pos;
        if (is_whitespace(c)) {
          state = State::AfterDoctypeName;
        } else if (c == '>') {
          state = State::Data;
          return emit_doctype();
        } else if (c == '\0') {
          doctype_name.append(kReplacement);
        } else {
          doctype_name.push_back(to_lower(c));
        }
        break;
      }
      case State::AfterDoctypeName: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        } else {
          const std::string_view ahead = rest();
          const std::string_view word = ahead.substr(0, std::min<std::size_t>(6, ahead.size()));
          if (equals_ignoring_ascii_case(word, "public")) {
            pos += 6;
            state = State::AfterDoctypePublicKeyword;
          } else if (equals_ignoring_ascii_case(word, "system")) {
            pos += 6;
            state = State::AfterDoctypeSystemKeyword;
          } else {
            force_quirks = true;
            state = State::BogusDoctype;
          }
        }
        break;
      }
      case State::AfterDoctypePublicKeyword:
      case State::BeforeDoctypePublicIdentifier:
      case State::AfterDoctypeSystemKeyword:
      case State::BeforeDoctypeSystemIdentifier: {
        const bool keyword =
            state == State::AfterDoctypePublicKeyword || state == State::AfterDoctypeSystemKeyword;
        const bool system =
            state == State::AfterDoctypeSystemKeyword || state == State::BeforeDoctypeSystemIdentifier;
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
          if (keyword)
            state = system ? State::BeforeDoctypeSystemIdentifier : State::BeforeDoctypePublicIdentifier;
        } else if (c == '"' || c == '\'') {
          ++pos;
          if (system) {
            has_system_id = true;
            system_id.clear();
            state = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                             : State::DoctypeSystemIdentifierSingleQuoted;
          } else {
            has_public_id = true;
            public_id.clear();
            state = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted
                             : State::DoctypePublicIdentifierSingleQuoted;
          }
        } else if (c == '>') {
          ++pos;
          force_quirks = true;
          state = State::Data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        } else {
          force_quirks = true;
          state = State::BogusDoctype;
        }
        break;
      }
      case State::DoctypePublicIdentifierDoubleQuoted:
      case State::DoctypePublicIdentifierSingleQuoted:
      case State::DoctypeSystemIdentifierDoubleQuoted:
      case State::DoctypeSystemIdentifierSingleQuoted: {
        const bool system = state == State::DoctypeSystemIdentifierDoubleQuoted ||
                            state == State::DoctypeSystemIdentifierSingleQuoted;
        const char quote = state == State::DoctypePublicIdentifierDoubleQuoted ||
                                   state == State::DoctypeSystemIdentifierDoubleQuoted
                               ? '"'
                               : '\'';
        std::string& id = system ? system_id : public_id;
        const char* stop = scan_for(data + pos, end, quote, '>', '\0');
        id.append(data + pos, static_cast<std::size_t>(stop - (data + pos)));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        }
        ++pos;
        if (c == quote) {
          state = system ? State::AfterDoctypeSystemIdentifier : State::AfterDoctypePublicIdentifier;
        } else if (c == '>') {
          force_quirks = true;
          state = State::Data;
          return emit_doctype();
        } else {
          id.append(kReplacement);
        }
        break;
      }
      case State::AfterDoctypePublicIdentifier:
      case State::BetweenDoctypePublicAndSystemIdentifiers: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
          state = State::BetweenDoctypePublicAndSystemIdentifiers;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_doctype();
        } else if (c == '"' || c == '\'') {
          ++pos;
          has_system_id = true;
          system_id.clear();
          state = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                           : State::DoctypeSystemIdentifierSingleQuoted;
        } else if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        } else {
          force_quirks = true;
          state = State::BogusDoctype;
        }
        break;
      }
      case State::AfterDoctypeSystemIdentifier: {
        const int c = peek();
        if (is_whitespace(c)) {
          ++pos;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          at_eof_then_data();
          return emit_doctype();
        } else {
          state = State::BogusDoctype;  // without setting force-quirks
        }
        break;
      }
      case State::BogusDoctype: {
        const char* stop = scan_for(data + pos, end, '>', '>', '>');
        pos = static_cast<std::size_t>(stop - data);
        if (pos == size) {
          at_eof_then_data();
          return emit_doctype();
        }
        ++pos;
        state = State::Data;
        return emit_doctype();
      }

      case State::CdataSection: {
        const char* stop = scan_for(data + pos, end, ']', '\0', '\0');
        emit_input(pos, static_cast<std::size_t>(stop - data));
        pos = static_cast<std::size_t>(stop - data);
        const int c = peek();
        if (c == kEof) return emit_eof();
        ++pos;
        if (c == ']') {
          state = State::CdataSectionBracket;
        } else {
          return void(pending = Pending::NullCharacter);
        }
        break;
      }
      case State::CdataSectionBracket: {
        if (peek() == ']') {
          ++pos;
          state = State::CdataSectionEnd;
        } else {
          emit_input(pos - 1, pos);
          state = State::CdataSection;
        }
        break;
      }
      case State::CdataSectionEnd: {
        // The two brackets seen are the input at pos - 2 and pos - 1.
        const int c = peek();
        if (c == ']') {
          emit_input(pos - 2, pos - 1);
          ++pos;
        } else if (c == '>') {
          ++pos;
          state = State::Data;
        } else {
          emit_input(pos - 2, pos);
          state = State::CdataSection;
        }
        break;
      }

      case State::CharacterReference: {
        const int c = peek();
        if (is_alnum(c)) {
          state = State::NamedCharacterReference;
        } else if (c == '#') {
          ++pos;
          state = State::NumericCharacterReference;
        } else {
          flush_consumed_input();
          state = return_state;
        }
        break;
      }
      case State::NamedCharacterReference: {
        const std::string_view ahead = rest();
        const NamedMatch match = match_named_entity(ahead);
        if (!match.found()) {
          flush_consumed_input();
          state = State::AmbiguousAmpersand;
          break;
        }
        pos += match.length;
        const bool semicolon = match.ends_with_semicolon(ahead);
        const int next = peek();
        if (in_attribute() && !semicolon && (next == '=' || is_alnum(next))) {
          // Historical: "&copy=" in a URL's query stays as written.
          flush_consumed_input();
        } else {
          flush_replacement(match.value);
        }
        state = return_state;
        break;
      }
      case State::AmbiguousAmpersand: {
        const char* p = data + pos;
        while (p < end && is_alnum(static_cast<unsigned char>(*p))) ++p;
        const auto stop = static_cast<std::size_t>(p - data);
        if (in_attribute()) {
          attr_value().append(data + pos, stop - pos);
        } else {
          emit_input(pos, stop);
        }
        pos = stop;
        state = return_state;  // ';' is a parse error only and is reconsumed
        break;
      }
      case State::NumericCharacterReference: {
        char_ref_code = 0;
        const int c = peek();
        if (c == 'x' || c == 'X') {
          ++pos;
          state = State::HexadecimalCharacterReferenceStart;
        } else {
          state = State::DecimalCharacterReferenceStart;
        }
        break;
      }
      case State::HexadecimalCharacterReferenceStart:
      case State::DecimalCharacterReferenceStart: {
        const bool hex = state == State::HexadecimalCharacterReferenceStart;
        const int c = peek();
        if (hex ? is_hex(c) : is_digit(c)) {
          state = hex ? State::HexadecimalCharacterReference : State::DecimalCharacterReference;
        } else {
          flush_consumed_input();
          state = return_state;
        }
        break;
      }
      case State::HexadecimalCharacterReference:
      case State::DecimalCharacterReference: {
        const bool hex = state == State::HexadecimalCharacterReference;
        const std::uint32_t base = hex ? 16 : 10;
        int c = peek();
        while (hex ? is_hex(c) : is_digit(c)) {
          // Saturate past U+10FFFF: such references all become U+FFFD.
          if (char_ref_code <= 0x10FFFF)
            char_ref_code = char_ref_code * base + static_cast<std::uint32_t>(hex_value(c));
          ++pos;
          c = peek();
        }
        if (c == ';') ++pos;
        state = State::NumericCharacterReferenceEnd;
        break;
      }
      case State::NumericCharacterReferenceEnd: {
        char utf8[4];
        const std::size_t n = encode_utf8(numeric_char_ref_value(char_ref_code), utf8);
        flush_replacement({utf8, n});
        state = return_state;
        break;
      }
    }
  }
}

Tokenizer::Tokenizer(std::string_view input) : impl_(std::make_unique<Impl>(input, false)) {}

Tokenizer::Tokenizer(std::string_view input, BorrowInput) : impl_(std::make_unique<Impl>(input, true)) {}

Tokenizer::~Tokenizer() = default;

Token& Tokenizer::next_token() { return impl_->next_token(); }

void Tokenizer::set_state(TokenizerState state) {
  switch (state) {
    case TokenizerState::Data:
      impl_->state = State::Data;
      return;
    case TokenizerState::RcData:
      impl_->state = State::RcData;
      return;
    case TokenizerState::RawText:
      impl_->state = State::RawText;
      return;
    case TokenizerState::ScriptData:
      impl_->state = State::ScriptData;
      return;
    case TokenizerState::PlainText:
      impl_->state = State::PlainText;
      return;
    case TokenizerState::CdataSection:
      impl_->state = State::CdataSection;
      return;
  }
}

void Tokenizer::set_last_start_tag(std::string_view name) { impl_->last_start_tag.assign(name); }

void Tokenizer::set_cdata_allowed(bool allowed) { impl_->cdata_allowed = allowed; }

}  // namespace morvane::html
