#pragma once
// The tokenizer's state machine: its states, its buffers, and one member
// function per state of the standard. Private to the tokenizer: only
// tokenizer.cpp includes it, together with the state files
// (tokenizer_*_states.inc), so that the dispatcher and every state compile
// as one translation unit and the states inline into the dispatch loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/scan.h"
#include "base/utf8.h"
#include "html/parser/token.h"
#include "html/parser/tokenizer.h"

namespace morvane::html::tokenizer_detail {

constexpr int kEof = -1;

// The small helpers that the states use on every tag or run of text (this
// one, peek(), the run, emit and attribute helpers) are always inlined: the
// dispatch loop, which inlines every state, is far past the compiler's
// growth limits, and would otherwise leave whichever calls those limits
// happen to cut as calls.
[[gnu::always_inline]] constexpr bool is_whitespace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(int c) { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr char to_lower(int c) { return base::to_ascii_lower(static_cast<char>(c)); }
constexpr int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Bytes that end a run in the tag name and attribute name states; the rest
// are copied (lower-cased) in one loop.
inline constexpr base::ByteSet<9> kNameStop{{'\t', '\n', '\f', ' ', '/', '>', '\0', '=', base::ByteRange('A', 'Z')}};

// Bytes that end a run in the unquoted attribute value state.
inline constexpr auto kUnquotedStop = base::any_of("\t\n\f &>\0");

// A name, comment or attribute value under construction: a range of the
// input for as long as it is built from input that follows on, so that the
// token can hand out a view of the input itself; a copy once anything else
// is added (a lower-cased letter, a replacement character). The copy keeps
// its capacity from token to token.
class InputText {
 public:
  void clear() {
    begin_ = end_ = 0;
    copied_ = false;
  }
  // Adds the input [from, to).
  [[gnu::always_inline]] void add_input(const char* data, std::size_t from, std::size_t to) {
    if (from == to) return;
    if (!copied_) {
      if (begin_ == end_) {
        begin_ = from;
        end_ = to;
        return;
      }
      if (end_ == from) {
        end_ = to;
        return;
      }
      copy(data);
    }
    buffer_.append(data + from, to - from);
  }
  // Adds `text`. When the input goes on with the same bytes (a character
  // the state has just consumed, and appends as written), the range grows.
  void add(const char* data, std::size_t size, std::string_view text) {
    if (!copied_ && begin_ != end_ && text.size() <= size - end_ && std::string_view(data + end_, text.size()) == text) {
      end_ += text.size();
      return;
    }
    if (!copied_) copy(data);
    buffer_.append(text);
  }
  [[nodiscard, gnu::always_inline]] std::string_view view(const char* data) const {
    return copied_ ? std::string_view(buffer_) : std::string_view(data + begin_, end_ - begin_);
  }
  [[nodiscard]] bool empty() const { return copied_ ? buffer_.empty() : begin_ == end_; }
  // Whether view() is a view of the input, which outlives the token.
  [[nodiscard]] bool in_input() const { return !copied_; }
  friend void swap(InputText& a, InputText& b) noexcept {
    std::swap(a.begin_, b.begin_);
    std::swap(a.end_, b.end_);
    std::swap(a.copied_, b.copied_);
    a.buffer_.swap(b.buffer_);
  }

 private:
  void copy(const char* data) {
    buffer_.assign(data + begin_, end_ - begin_);
    copied_ = true;
  }
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool copied_ = false;
  std::string buffer_;
};

// One attribute of the current tag.
struct AttributeBuffer {
  InputText name;
  InputText value;
  friend void swap(AttributeBuffer& a, AttributeBuffer& b) noexcept {
    swap(a.name, b.name);
    swap(a.value, b.value);
  }
};

}  // namespace morvane::html::tokenizer_detail

namespace morvane::html {

struct Tokenizer::Impl {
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

  // What a state tells the dispatcher: go on with the (new) current state,
  // or stop because a token is complete (`pending`) or pending characters
  // must be handed out first.
  enum class Flow : bool { Continue, Stop };

  enum class Pending : std::uint8_t { None, StartTag, EndTag, Comment, Doctype, NullCharacter, EndOfFile };
  enum class TextMode : std::uint8_t { None, Input, Buffer };

  Impl(std::string_view source, bool preprocessed);

  // The preprocessed input, when the tokenizer made it; tokens are views
  // into the input when they need no rewriting.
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
  // keeps its strings (and their capacity) from tag to tag. token_attrs
  // holds their views for the token.
  bool end_tag = false;
  bool self_closing = false;
  tokenizer_detail::InputText tag_name;
  std::vector<tokenizer_detail::AttributeBuffer> attrs;
  std::vector<TokenAttribute> token_attrs;
  std::size_t attr_count = 0;
  std::vector<std::uint32_t> attr_order;  // scratch for removing duplicates
  std::vector<std::uint8_t> attr_keep;
  // The name of the last start tag emitted: a view of the input, or of
  // last_start_tag_copy when the name is not a piece of the input.
  std::string_view last_start_tag;
  std::string last_start_tag_copy;

  tokenizer_detail::InputText comment;

  std::string doctype_name;
  std::string public_id;
  std::string system_id;
  bool has_doctype_name = false;
  bool has_public_id = false;
  bool has_system_id = false;
  bool force_quirks = false;

  Token token;

  Token& next_token();
  // Runs the state machine until a token other than characters is complete
  // (`pending`), or until pending characters must be handed out first.
  // Stops right after each such token, so that the tree builder can switch
  // the state or the CDATA flag before anything further is read.
  void run();
  // The dispatcher: runs the current state once.
  Flow step();

  // --- data, RCDATA, RAWTEXT, script data and PLAINTEXT states
  // (tokenizer_text_states.inc) ------------------------------------------
  Flow data_state();
  Flow rc_data_state();
  Flow raw_text_state();
  Flow script_data_state();
  Flow plain_text_state();
  Flow rc_data_less_than_sign_state();
  Flow rc_data_end_tag_open_state();
  Flow rc_data_end_tag_name_state();
  Flow raw_text_less_than_sign_state();
  Flow raw_text_end_tag_open_state();
  Flow raw_text_end_tag_name_state();
  Flow script_data_less_than_sign_state();
  Flow script_data_end_tag_open_state();
  Flow script_data_end_tag_name_state();
  Flow script_data_escape_start_state();
  Flow script_data_escape_start_dash_state();
  Flow script_data_escaped_state();
  Flow script_data_escaped_dash_state();
  Flow script_data_escaped_dash_dash_state();
  Flow script_data_escaped_less_than_sign_state();
  Flow script_data_escaped_end_tag_open_state();
  Flow script_data_escaped_end_tag_name_state();
  Flow script_data_double_escape_start_state();
  Flow script_data_double_escaped_state();
  Flow script_data_double_escaped_dash_state();
  Flow script_data_double_escaped_dash_dash_state();
  Flow script_data_double_escaped_less_than_sign_state();
  Flow script_data_double_escape_end_state();

  // --- tag open, tag name and attribute states (tokenizer_tag_states.inc)
  Flow tag_open_state();
  Flow end_tag_open_state();
  Flow tag_name_state();
  Flow before_attribute_name_state();
  Flow attribute_name_state();
  Flow after_attribute_name_state();
  Flow before_attribute_value_state();
  Flow attribute_value_double_quoted_state();
  Flow attribute_value_single_quoted_state();
  Flow attribute_value_unquoted_state();
  Flow after_attribute_value_quoted_state();
  Flow self_closing_start_tag_state();

  // --- markup declaration, comment and CDATA section states
  // (tokenizer_comment_states.inc) ---------------------------------------
  Flow bogus_comment_state();
  Flow markup_declaration_open_state();
  Flow comment_start_state();
  Flow comment_start_dash_state();
  Flow comment_state();
  Flow comment_less_than_sign_state();
  Flow comment_less_than_sign_bang_state();
  Flow comment_less_than_sign_bang_dash_state();
  Flow comment_less_than_sign_bang_dash_dash_state();
  Flow comment_end_dash_state();
  Flow comment_end_state();
  Flow comment_end_bang_state();
  Flow cdata_section_state();
  Flow cdata_section_bracket_state();
  Flow cdata_section_end_state();

  // --- DOCTYPE states (tokenizer_doctype_states.inc) --------------------
  Flow doctype_state();
  Flow before_doctype_name_state();
  Flow doctype_name_state();
  Flow after_doctype_name_state();
  Flow after_doctype_public_keyword_state();
  Flow before_doctype_public_identifier_state();
  Flow doctype_public_identifier_double_quoted_state();
  Flow doctype_public_identifier_single_quoted_state();
  Flow after_doctype_public_identifier_state();
  Flow between_doctype_public_and_system_identifiers_state();
  Flow after_doctype_system_keyword_state();
  Flow before_doctype_system_identifier_state();
  Flow doctype_system_identifier_double_quoted_state();
  Flow doctype_system_identifier_single_quoted_state();
  Flow after_doctype_system_identifier_state();
  Flow bogus_doctype_state();

  // --- character reference states (tokenizer_char_ref_states.inc) -------
  Flow character_reference_state();
  Flow named_character_reference_state();
  Flow ambiguous_ampersand_state();
  Flow numeric_character_reference_state();
  Flow hexadecimal_character_reference_start_state();
  Flow decimal_character_reference_start_state();
  Flow hexadecimal_character_reference_state();
  Flow decimal_character_reference_state();
  Flow numeric_character_reference_end_state();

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

  // --- reading the input ------------------------------------------------
  [[nodiscard, gnu::always_inline]] int peek() const {
    return pos < size ? static_cast<unsigned char>(data[pos]) : tokenizer_detail::kEof;
  }
  [[nodiscard]] std::string_view rest() const { return {data + pos, size - pos}; }
  [[nodiscard]] const char* cursor() const { return data + pos; }
  [[nodiscard]] const char* input_end() const { return data + size; }
  [[nodiscard]] std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - data); }
  // Whitespace between attributes is ignored one character at a time by the
  // standard; skipping the run at once is the same and saves dispatches.
  // Mostly one space; a longer run (indentation of attributes on lines of
  // their own) is scanned by blocks.
  [[gnu::always_inline]] void skip_whitespace() {
    if (pos >= size || !tokenizer_detail::is_whitespace(static_cast<unsigned char>(data[pos]))) return;
    ++pos;
    if (pos < size && tokenizer_detail::is_whitespace(static_cast<unsigned char>(data[pos])))
      pos = offset(base::find_first<base::none_of(base::any_of("\t\n\f "))>(cursor(), input_end()));
  }
  // Appends the input from the current position up to `stop` to `out` and
  // moves past it: the run of a state's ordinary characters, found at once.
  [[gnu::always_inline]] void append_run(std::string& out, const char* stop) {
    out.append(cursor(), offset(stop) - pos);
    pos = offset(stop);
  }
  // The same for a name.
  [[gnu::always_inline]] void name_run(tokenizer_detail::InputText& out, const char* stop) {
    out.add_input(data, pos, offset(stop));
    pos = offset(stop);
  }
  // Adds `text`, which is not (or not known to be) the input that follows.
  void name_text(tokenizer_detail::InputText& out, std::string_view text) { out.add(data, size, text); }
  // Adds the lower-case form of the letter `c` just consumed.
  void name_letter(tokenizer_detail::InputText& out, int c) {
    const char lower = tokenizer_detail::to_lower(c);
    name_text(out, std::string_view(&lower, 1));
  }

  // --- characters -------------------------------------------------------
  [[gnu::always_inline]] void emit_input(std::size_t begin, std::size_t end) {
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
  // Emits the input from the current position up to `stop` as characters.
  [[gnu::always_inline]] void emit_run(const char* stop) {
    emit_input(pos, offset(stop));
    pos = offset(stop);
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
  Flow emit_null_character() {
    pending = Pending::NullCharacter;
    return Flow::Stop;
  }

  // --- tags -------------------------------------------------------------
  void start_tag(bool is_end) {
    end_tag = is_end;
    self_closing = false;
    tag_name.clear();
    attr_count = 0;
  }
  [[gnu::always_inline]] void start_attribute() {
    if (attr_count == attrs.size()) {
      attrs.emplace_back();
    } else {
      attrs[attr_count].name.clear();
      attrs[attr_count].value.clear();
    }
    ++attr_count;
  }
  tokenizer_detail::InputText& attr_name() { return attrs[attr_count - 1].name; }
  tokenizer_detail::InputText& attr_value() { return attrs[attr_count - 1].value; }
  // The input from the current position up to `stop` joins the attribute
  // value, and the position moves past it.
  [[gnu::always_inline]] void value_run(const char* stop) {
    attr_value().add_input(data, pos, offset(stop));
    pos = offset(stop);
  }
  void value_text(std::string_view text) { attr_value().add(data, size, text); }
  [[nodiscard]] bool appropriate_end_tag() const {
    return !last_start_tag.empty() && tag_name.view(data) == last_start_tag;
  }
  void set_last_start_tag(std::string_view name) {
    last_start_tag_copy.assign(name);
    last_start_tag = last_start_tag_copy;
  }
  [[gnu::always_inline]] Flow emit_tag() {
    if (attr_count > 1) remove_duplicate_attributes();
    if (!end_tag) {
      if (tag_name.in_input()) {
        last_start_tag = tag_name.view(data);
      } else {
        set_last_start_tag(tag_name.view(data));
      }
    }
    pending = end_tag ? Pending::EndTag : Pending::StartTag;
    return Flow::Stop;
  }
  void remove_duplicate_attributes();  // of two or more

  // --- comments and DOCTYPEs --------------------------------------------
  void start_comment() { comment.clear(); }
  [[gnu::always_inline]] void comment_run(const char* stop) {
    comment.add_input(data, pos, offset(stop));
    pos = offset(stop);
  }
  void comment_text(std::string_view text) { comment.add(data, size, text); }
  Flow emit_comment() {
    pending = Pending::Comment;
    return Flow::Stop;
  }
  void start_doctype() {
    doctype_name.clear();
    public_id.clear();
    system_id.clear();
    has_doctype_name = has_public_id = has_system_id = false;
    force_quirks = false;
  }
  Flow emit_doctype() {
    pending = Pending::Doctype;
    return Flow::Stop;
  }

  // A token emitted together with the end of the input: the next run starts
  // in the data state, which emits EndOfFile straight away.
  void at_eof_then_data() { state = State::Data; }
  Flow emit_eof() {
    pending = Pending::EndOfFile;
    return Flow::Stop;
  }

  // --- character references ---------------------------------------------
  [[nodiscard]] bool in_attribute() const {
    return return_state == State::AttributeValueDoubleQuoted ||
           return_state == State::AttributeValueSingleQuoted || return_state == State::AttributeValueUnquoted;
  }
  // "Flush code points consumed as a character reference", for code points
  // that are the input from the '&' up to the current position.
  void flush_consumed_input() {
    if (in_attribute()) {
      attr_value().add_input(data, amp_pos, pos);
    } else {
      emit_input(amp_pos, pos);
    }
  }
  void flush_replacement(std::string_view text) {
    if (in_attribute()) {
      value_text(text);
    } else {
      emit_text(text);
    }
  }
};

}  // namespace morvane::html
