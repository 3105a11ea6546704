// The tokenizer: the input, the tokens handed out, and the dispatcher that
// runs one state function at a time. The states themselves are in the
// tokenizer_*_states.inc files, which are part of this translation unit so
// that the dispatch loop inlines them.
#include "html/parser/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/internal_error.h"
#include "html/parser/char_ref.h"
#include "html/parser/input_stream.h"
#include "html/parser/tag_sets.h"
#include "html/parser/tokenizer_impl.h"

namespace morvane::html {
using namespace tokenizer_detail;
}  // namespace morvane::html

#include "html/parser/tokenizer_text_states.inc"
#include "html/parser/tokenizer_tag_states.inc"
#include "html/parser/tokenizer_comment_states.inc"
#include "html/parser/tokenizer_doctype_states.inc"
#include "html/parser/tokenizer_char_ref_states.inc"

namespace morvane::html {

// Sets `data` and `size`, which the rest of the tokenizer reads. Preprocessed text is used where
// it lies, so it must outlive the tokenizer. Other text is preprocessed into the member `input`,
// and `data` then points into that member, so the Impl must stay where it is in memory and `input`
// must not change afterwards.
Tokenizer::Impl::Impl(std::string_view source, bool preprocessed) {
  if (preprocessed) {
    data = source.data();
    size = source.size();
    return;
  }
  preprocess_input(source, input);
  data = input.data();
  size = input.size();
}

namespace {

// Up to this many attributes are compared pairwise with keys held on the stack; a tag with more
// goes through the sort.
constexpr std::size_t kFewAttributes = 16;

// A name's length and first and last bytes: equal for equal names.
std::uint32_t name_key(std::string_view name) {
  // An empty name has no first or last byte to read. Its key 0 is shared with no other name, since
  // other names have a length of at least 1 in the low bits.
  if (name.empty()) return 0;
  // The length is capped at 0xFFFF so that it cannot spill into the two character bytes. For "id"
  // the key is 0x64690002: length 2, 'i' (0x69) and 'd' (0x64). Different names can share a key,
  // as "alt" and "act" do, so equal keys still call for a comparison of the names.
  return static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), 0xFFFF)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name.front())) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name.back())) << 24;
}

// One of 64 bits, picked by the key.
std::uint64_t key_bit(std::uint32_t key) { return std::uint64_t{1} << ((key * 0x9E3779B1u) >> 26); }

}  // namespace

// Drops attributes whose name already occurred in the tag, keeping the first of each name and the
// source order. It needs at least one attribute: the first is kept without a test, which is why
// `out` starts at 1. Only `attr_count` shrinks; the dropped entries stay in `attrs` behind the
// kept ones, so readers must go by the count.
void Tokenizer::Impl::remove_duplicate_attributes() {
  const std::size_t n = attr_count;
  std::size_t out = 1;
  if (n <= kFewAttributes) {
    // Few attributes: compare each with the kept ones, compacting in place.
    // A name whose key's bit is not among the kept ones' bits is new; only
    // otherwise are the kept names of the same key compared byte by byte.
    std::array<std::uint32_t, kFewAttributes> kept_key;
    kept_key[0] = name_key(attrs[0].name.view(data));
    std::uint64_t kept_bits = key_bit(kept_key[0]);
    for (std::size_t i = 1; i < n; ++i) {
      const std::string_view name = attrs[i].name.view(data);
      const std::uint32_t key = name_key(name);
      // The multiplication wraps at 32 bits, and the shift leaves the top 6 bits of the product, a
      // bit number from 0 to 63. Two different keys may pick the same bit, so a set bit only means
      // that the name may have been seen.
      const std::uint64_t bit = key_bit(key);
      bool duplicate = false;
      if ((kept_bits & bit) != 0) {
        for (std::size_t j = 0; j < out && !duplicate; ++j)
          duplicate = kept_key[j] == key && attrs[j].name.view(data) == name;
      }
      if (duplicate) continue;
      // For the names a, b, a, c the third is skipped and `out` stays at 2; the fourth is then
      // swapped into slot 2. The result is a, b, c with a count of 3, and the second a ends up in
      // slot 3.
      if (out != i) std::swap(attrs[out], attrs[i]);  // keeps the dropped strings' capacity
      // The key moves to the same slot as its attribute, since the loop above reads `kept_key` and
      // `attrs` with one index. `out` never exceeds `i`, which stays below 16 here, so the array
      // is large enough.
      kept_key[out] = key;
      kept_bits |= bit;
      ++out;
    }
    attr_count = out;
    return;
  }
  // Many attributes: sort positions by (name, position) so that a huge tag
  // stays O(n log n); the first of each run of equal names is kept.
  attr_order.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) attr_order[i] = i;
  // Positions are sorted instead of the attributes themselves, so the source order is not lost.
  // The position breaks ties because std::sort does not keep equal items in order; without it a
  // later duplicate could come first in its run and be the one kept.
  std::sort(attr_order.begin(), attr_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    const int cmp = attrs[a].name.view(data).compare(attrs[b].name.view(data));
    return cmp != 0 ? cmp < 0 : a < b;
  });
  // The flags are indexed by source position, not by sorted position. If one name stands at
  // positions 1, 4 and 7, the sort puts these side by side, and comparing each with its neighbor
  // clears the flags of 4 and 7.
  attr_keep.assign(n, 1);
  for (std::size_t k = 1; k < n; ++k)
    if (attrs[attr_order[k]].name.view(data) == attrs[attr_order[k - 1]].name.view(data)) attr_keep[attr_order[k]] = 0;
  out = 0;
  // Walks in source order again. Swaps touch only slots up to `i`, so the attributes still to be
  // visited remain at the positions their flags refer to.
  for (std::size_t i = 0; i < n; ++i) {
    if (!attr_keep[i]) continue;
    if (out != i) std::swap(attrs[out], attrs[i]);
    ++out;
  }
  attr_count = out;
}

// Returns the one Token object that is refilled on each call. run() leaves its result in two
// places: collected characters in `text_mode` with its range or buffer, and another kind of token
// in `pending`. If both are set, the characters go out first and `pending` survives to the next
// call, which hands it out without running the states. So with "ab" collected and a start tag
// pending, two calls yield the text and then the tag.
Token& Tokenizer::Impl::next_token() {
  if (finished) {
    reset_token(TokenType::EndOfFile);  // the caller may have changed the one handed out
    return token;
  }
  if (pending == Pending::None) {
    // Starts with no text, so that after run() a mode other than None means that this run
    // collected characters.
    text_mode = TextMode::None;
    run();
    if (text_mode != TextMode::None) {
      reset_token(TokenType::Characters);
      // In Input mode the characters are one stretch of the input and go out as a view of it,
      // which the Document can keep without copying. Otherwise they were put together in
      // `text_buffer`, and that view holds only until the next call.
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
      token.tag_name = tag_name.view(data);
      token.self_closing = self_closing;
      if (pending == Pending::StartTag) {
        // Sized before the span is taken, because growing the vector could move its entries and
        // leave the span dangling. The count comes from `attr_count`, not from the size of
        // `attrs`, which may still hold dropped duplicates. The entries are separate pairs of
        // views, so a tree builder that rewrites them does not alter `attrs`.
        token_attrs.resize(attr_count);
        for (std::size_t i = 0; i < attr_count; ++i) token_attrs[i] = {attrs[i].name.view(data), attrs[i].value.view(data)};
        token.attributes = std::span<TokenAttribute>(token_attrs.data(), attr_count);
      }
      break;
    case Pending::Comment:
      reset_token(TokenType::Comment);
      token.text = comment.view(data);
      break;
    case Pending::Doctype:
      reset_token(TokenType::Doctype);
      // The flags keep a missing part apart from an empty one: a doctype with PUBLIC "" has a
      // public identifier that is present but empty, while one without the keyword has none.
      if (has_doctype_name) token.doctype_name = doctype_name;
      if (has_public_id) token.public_id = public_id;
      if (has_system_id) token.system_id = system_id;
      token.force_quirks = force_quirks;
      break;
    case Pending::NullCharacter:
      reset_token(TokenType::NullCharacter);
      // The length is given explicitly, because a view made from the bare literal would stop at
      // the zero byte and be empty.
      token.text = std::string_view("\0", 1);
      break;
    case Pending::EndOfFile:
      reset_token(TokenType::EndOfFile);
      // From here on next_token() returns at its top, so no state function runs again after the
      // end of the input.
      finished = true;
      break;
    case Pending::None:
      // Reached when run() stopped with neither characters nor a pending token, which means a
      // state function ended the run without setting a result.
      throw InternalError("internal error: entered unreachable code: the tokenizer stopped without a token");
  }
  // Marks the token as delivered, so that the next call runs the states again. Left set, the same
  // token would be handed out once more.
  pending = Pending::None;
  return token;
}

// Runs the function of the current state once. That function's Flow result tells run() whether to
// go on. The switch has no default, so a compiler's switch warning can point out an enumerator
// that has no case.
[[gnu::always_inline]] inline Tokenizer::Impl::Flow Tokenizer::Impl::step() {
  switch (state) {
    case State::Data:
      return data_state();
    case State::RcData:
      return rc_data_state();
    case State::RawText:
      return raw_text_state();
    case State::ScriptData:
      return script_data_state();
    case State::PlainText:
      return plain_text_state();
    case State::TagOpen:
      return tag_open_state();
    case State::EndTagOpen:
      return end_tag_open_state();
    case State::TagName:
      return tag_name_state();
    // RCDATA, raw text and script data each have their own states for a possible end tag, since a
    // `<` there is plain text unless a fitting end tag follows.
    case State::RcDataLessThanSign:
      return rc_data_less_than_sign_state();
    case State::RcDataEndTagOpen:
      return rc_data_end_tag_open_state();
    case State::RcDataEndTagName:
      return rc_data_end_tag_name_state();
    case State::RawTextLessThanSign:
      return raw_text_less_than_sign_state();
    case State::RawTextEndTagOpen:
      return raw_text_end_tag_open_state();
    case State::RawTextEndTagName:
      return raw_text_end_tag_name_state();
    case State::ScriptDataLessThanSign:
      return script_data_less_than_sign_state();
    case State::ScriptDataEndTagOpen:
      return script_data_end_tag_open_state();
    case State::ScriptDataEndTagName:
      return script_data_end_tag_name_state();
    // Script text containing `<!--` enters the escaped states, and a `<script>` tag within that
    // enters the double escaped ones. There a `</script>` only leads back to the escaped level, so
    // in `<!--<script></script>` the script element is still open at the end.
    case State::ScriptDataEscapeStart:
      return script_data_escape_start_state();
    case State::ScriptDataEscapeStartDash:
      return script_data_escape_start_dash_state();
    case State::ScriptDataEscaped:
      return script_data_escaped_state();
    case State::ScriptDataEscapedDash:
      return script_data_escaped_dash_state();
    case State::ScriptDataEscapedDashDash:
      return script_data_escaped_dash_dash_state();
    case State::ScriptDataEscapedLessThanSign:
      return script_data_escaped_less_than_sign_state();
    case State::ScriptDataEscapedEndTagOpen:
      return script_data_escaped_end_tag_open_state();
    case State::ScriptDataEscapedEndTagName:
      return script_data_escaped_end_tag_name_state();
    case State::ScriptDataDoubleEscapeStart:
      return script_data_double_escape_start_state();
    case State::ScriptDataDoubleEscaped:
      return script_data_double_escaped_state();
    case State::ScriptDataDoubleEscapedDash:
      return script_data_double_escaped_dash_state();
    case State::ScriptDataDoubleEscapedDashDash:
      return script_data_double_escaped_dash_dash_state();
    case State::ScriptDataDoubleEscapedLessThanSign:
      return script_data_double_escaped_less_than_sign_state();
    case State::ScriptDataDoubleEscapeEnd:
      return script_data_double_escape_end_state();
    case State::BeforeAttributeName:
      return before_attribute_name_state();
    case State::AttributeName:
      return attribute_name_state();
    case State::AfterAttributeName:
      return after_attribute_name_state();
    case State::BeforeAttributeValue:
      return before_attribute_value_state();
    case State::AttributeValueDoubleQuoted:
      return attribute_value_double_quoted_state();
    case State::AttributeValueSingleQuoted:
      return attribute_value_single_quoted_state();
    case State::AttributeValueUnquoted:
      return attribute_value_unquoted_state();
    case State::AfterAttributeValueQuoted:
      return after_attribute_value_quoted_state();
    case State::SelfClosingStartTag:
      return self_closing_start_tag_state();
    case State::BogusComment:
      return bogus_comment_state();
    case State::MarkupDeclarationOpen:
      return markup_declaration_open_state();
    case State::CommentStart:
      return comment_start_state();
    case State::CommentStartDash:
      return comment_start_dash_state();
    case State::Comment:
      return comment_state();
    case State::CommentLessThanSign:
      return comment_less_than_sign_state();
    case State::CommentLessThanSignBang:
      return comment_less_than_sign_bang_state();
    case State::CommentLessThanSignBangDash:
      return comment_less_than_sign_bang_dash_state();
    case State::CommentLessThanSignBangDashDash:
      return comment_less_than_sign_bang_dash_dash_state();
    case State::CommentEndDash:
      return comment_end_dash_state();
    case State::CommentEnd:
      return comment_end_state();
    case State::CommentEndBang:
      return comment_end_bang_state();
    case State::Doctype:
      return doctype_state();
    case State::BeforeDoctypeName:
      return before_doctype_name_state();
    case State::DoctypeName:
      return doctype_name_state();
    case State::AfterDoctypeName:
      return after_doctype_name_state();
    case State::AfterDoctypePublicKeyword:
      return after_doctype_public_keyword_state();
    case State::BeforeDoctypePublicIdentifier:
      return before_doctype_public_identifier_state();
    case State::DoctypePublicIdentifierDoubleQuoted:
      return doctype_public_identifier_double_quoted_state();
    case State::DoctypePublicIdentifierSingleQuoted:
      return doctype_public_identifier_single_quoted_state();
    case State::AfterDoctypePublicIdentifier:
      return after_doctype_public_identifier_state();
    case State::BetweenDoctypePublicAndSystemIdentifiers:
      return between_doctype_public_and_system_identifiers_state();
    case State::AfterDoctypeSystemKeyword:
      return after_doctype_system_keyword_state();
    case State::BeforeDoctypeSystemIdentifier:
      return before_doctype_system_identifier_state();
    case State::DoctypeSystemIdentifierDoubleQuoted:
      return doctype_system_identifier_double_quoted_state();
    case State::DoctypeSystemIdentifierSingleQuoted:
      return doctype_system_identifier_single_quoted_state();
    case State::AfterDoctypeSystemIdentifier:
      return after_doctype_system_identifier_state();
    case State::BogusDoctype:
      return bogus_doctype_state();
    // A CDATA section can also be selected from outside, through set_state().
    case State::CdataSection:
      return cdata_section_state();
    case State::CdataSectionBracket:
      return cdata_section_bracket_state();
    case State::CdataSectionEnd:
      return cdata_section_end_state();
    case State::CharacterReference:
      return character_reference_state();
    case State::NamedCharacterReference:
      return named_character_reference_state();
    case State::AmbiguousAmpersand:
      return ambiguous_ampersand_state();
    case State::NumericCharacterReference:
      return numeric_character_reference_state();
    case State::HexadecimalCharacterReferenceStart:
      return hexadecimal_character_reference_start_state();
    case State::DecimalCharacterReferenceStart:
      return decimal_character_reference_start_state();
    case State::HexadecimalCharacterReference:
      return hexadecimal_character_reference_state();
    case State::DecimalCharacterReference:
      return decimal_character_reference_state();
    case State::NumericCharacterReferenceEnd:
      return numeric_character_reference_end_state();
  }
  // Getting here is undefined behavior, not an error that is reported, so a new State must get its
  // case above.
  std::unreachable();  // every state has its case
}

// Every state function is always inlined into step() and step() into this
// loop, so the states compile to the cases of one switch: a state change is
// a jump, not a call.
void Tokenizer::Impl::run() {
  // All work happens in the condition. The loop ends when a state function returns something other
  // than Continue, and next_token() then reads what was left in `text_mode` and `pending`.
  while (step() == Flow::Continue) {
  }
}

// The input needs to live only during this call, as the Impl works on its own preprocessed text.
// Views in the tokens then point into the tokenizer and end with it at the latest.
Tokenizer::Tokenizer(std::string_view input) : impl_(std::make_unique<Impl>(input, false)) {}

// Takes text that has already been through preprocessing, such as the result of
// DocumentSink::take_input(). Nothing is copied, so the text must outlive the tokenizer.
Tokenizer::Tokenizer(std::string_view input, Preprocessed) : impl_(std::make_unique<Impl>(input, true)) {}

// Defined here, where Impl is a complete type, because the unique_ptr has to delete it.
Tokenizer::~Tokenizer() = default;

Token& Tokenizer::next_token() { return impl_->next_token(); }

// Maps the states a tree builder may ask for to the internal ones. The choice matters only at the
// next run(): a token that is already pending is still handed out first. Called right after a
// start tag has been received, it therefore governs how the text behind that tag is read.
void Tokenizer::set_state(TokenizerState state) {
  switch (state) {
    case TokenizerState::Data:
      impl_->state = Impl::State::Data;
      return;
    case TokenizerState::RcData:
      impl_->state = Impl::State::RcData;
      return;
    case TokenizerState::RawText:
      impl_->state = Impl::State::RawText;
      return;
    case TokenizerState::ScriptData:
      impl_->state = Impl::State::ScriptData;
      return;
    case TokenizerState::PlainText:
      impl_->state = Impl::State::PlainText;
      return;
    case TokenizerState::CdataSection:
      impl_->state = Impl::State::CdataSection;
      return;
  }
}

// In RCDATA, raw text and script data an end tag counts only if its name matches the last start
// tag. Fragment parsing can begin inside such an element without a start tag having been read, so
// the name has to be supplied.
void Tokenizer::set_last_start_tag(std::string_view name) { impl_->set_last_start_tag(name); }

// Whether `<![CDATA[` opens a section depends on the current element's namespace, which the
// tokenizer cannot see; the tree builder has to tell it.
void Tokenizer::set_cdata_allowed(bool allowed) { impl_->cdata_allowed = allowed; }

}  // namespace morvane::html
