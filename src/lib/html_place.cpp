/*
 * Follows HTML through a tokenizer's states, one character at a time, just far enough to tell
 * whether a point lies in text, inside a tag, or in a raw spot such as an attribute value, a
 * comment or the content of a script. The state outlives each call, so a document can be fed in
 * pieces cut anywhere. A finished tag goes through emit_tag(), which picks the state for what
 * follows it, and raw_text() then looks for the matching end tag. block() answers for the current
 * point and also changes the state, so calls to it must be interleaved with feed() in document
 * order.
 */
#include "lib/html_place.h"

#include <array>

#include "base/ascii.h"

namespace morvane {
namespace {

using base::to_ascii_lower;
constexpr bool is_ascii_alpha(char c) { return to_ascii_lower(c) >= 'a' && to_ascii_lower(c) <= 'z'; }
// The HTML tokenizer's white space: tab, line feed, form feed, carriage
// return (before input preprocessing) and space.
constexpr bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Elements whose content the tokenizer reads as text up to their end tag
// (the parser runs with scripting on, so noscript is among them).
constexpr std::array<std::string_view, 9> kRawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript",
};
// Must cover "plaintext" and the longest entry above: a longer name added without raising this
// would be cut off while it is collected and never match.
constexpr std::size_t kLongestRawTextName = 9;  // "plaintext"

}  // namespace

// Runs at the ">" of a tag. End tags and names too long to match go back to Data; a self-closing
// "<script/>" still enters raw text, because the slash is not consulted.
void HtmlPlaceScanner::emit_tag() {
  state_ = State::Data;
  if (end_tag_ || tag_name_overflow_) return;
  if (tag_name_ == "plaintext") {
    state_ = State::PlainText;
    return;
  }
  for (std::string_view name : kRawTextElements) {
    if (tag_name_ == name) {
      state_ = State::RawText;
      raw_name_ = name;
      raw_matched_ = 0;
      return;
    }
  }
}

// Collects what follows "<!" until it is decided. "<!D" matches neither opener after one character
// and becomes a bogus comment, while "<![CD" is still a prefix and waits for more.
void HtmlPlaceScanner::markup_declaration(char c) {
  // "<!--" opens a comment, "<![CDATA[" a CDATA section (read as one
  // wherever it is; inside HTML content it is a bogus comment that may end
  // sooner, and the raw place is right for both), anything else a bogus
  // comment or a doctype, which end at ">".
  declaration_.push_back(c);
  if (declaration_ == "--") {
    state_ = State::CommentStart;
    return;
  }
  if (declaration_ == "[CDATA[") {
    state_ = State::CdataSection;
    brackets_ = 0;
    return;
  }
  constexpr std::string_view kCdata = "[CDATA[";
  const bool comment_prefix = declaration_ == "-";
  const bool cdata_prefix = kCdata.starts_with(declaration_);
  if (comment_prefix || cdata_prefix) return;
  // The deciding character may itself be the end: "<!>" and "<!->" are complete here, and going to
  // BogusComment would swallow text up to a later ">".
  state_ = c == '>' ? State::Data : State::BogusComment;
}

// raw_matched_ counts how much of "</name" has been seen: 1 after "<", 2 after "</", then one more
// per letter, so "</style" is complete at 7. A mismatch resets it and falls through to the last
// line.
void HtmlPlaceScanner::raw_text(char c) {
  if (raw_matched_ >= 2 + raw_name_.size()) {
    // "</name" matched: the end tag starts if a tag-name terminator follows.
    if (is_html_space(c)) {
      // tag_name_ still holds the start tag's name, so without this flag the ">" that ends
      // "</script >" would make emit_tag() enter raw text again.
      end_tag_ = true;
      state_ = State::BeforeAttributeName;
      return;
    }
    if (c == '/') {
      end_tag_ = true;
      state_ = State::SelfClosingStartTag;
      return;
    }
    if (c == '>') {
      state_ = State::Data;
      return;
    }
    // The name went on, as in "</scripts", so this is still content.
    raw_matched_ = 0;
  } else if (raw_matched_ >= 2) {
    if (to_ascii_lower(c) == raw_name_[raw_matched_ - 2]) {
      ++raw_matched_;
      return;
    }
    raw_matched_ = 0;
  } else if (raw_matched_ == 1) {
    if (c == '/') {
      raw_matched_ = 2;
      return;
    }
    raw_matched_ = 0;
  }
  // The character that broke a match can begin the next one: in "<</style>" the second "<"
  // restarts the count at 1.
  if (c == '<') raw_matched_ = 1;
}

void HtmlPlaceScanner::feed(char c) {
  switch (state_) {
    case State::Data:
      if (c == '<') state_ = State::TagOpen;
      return;
    case State::TagOpen:
      if (is_ascii_alpha(c)) {
        state_ = State::TagName;
        end_tag_ = false;
        tag_name_.assign(1, to_ascii_lower(c));
        tag_name_overflow_ = false;
      } else if (c == '/') {
        state_ = State::EndTagOpen;
      } else if (c == '!') {
        state_ = State::MarkupDeclarationOpen;
        declaration_.clear();
      } else if (c == '?') {
        state_ = State::BogusComment;
      } else {
        state_ = c == '<' ? State::TagOpen : State::Data;  // the "<" was text
      }
      return;
    case State::EndTagOpen:
      if (is_ascii_alpha(c)) {
        state_ = State::TagName;
        end_tag_ = true;
        tag_name_.assign(1, to_ascii_lower(c));
        tag_name_overflow_ = false;
      } else {
        // "</>" vanishes as a whole, while "</3" runs as a bogus comment to the next ">".
        state_ = c == '>' ? State::Data : State::BogusComment;
      }
      return;
    case State::TagName:
      if (is_html_space(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == '/') {
        state_ = State::SelfClosingStartTag;
      } else if (c == '>') {
        emit_tag();
      } else if (tag_name_.size() <= kLongestRawTextName) {
        tag_name_.push_back(to_ascii_lower(c));  // one past the longest name: equals none
      } else {
        tag_name_overflow_ = true;
      }
      return;
    case State::BeforeAttributeName:
      if (is_html_space(c)) return;
      if (c == '/') {
        state_ = State::SelfClosingStartTag;
      } else if (c == '>') {
        emit_tag();
      } else {
        // Even "=" lands here, so in "<a =x>" it starts an attribute name and not a value.
        state_ = State::AttributeName;
      }
      return;
    case State::AttributeName:
      if (is_html_space(c)) {
        state_ = State::AfterAttributeName;
      } else if (c == '/') {
        state_ = State::SelfClosingStartTag;
      } else if (c == '>') {
        emit_tag();
      } else if (c == '=') {
        state_ = State::BeforeAttributeValue;
      }
      return;
    case State::AfterAttributeName:
      if (is_html_space(c)) return;
      if (c == '/') {
        state_ = State::SelfClosingStartTag;
      } else if (c == '=') {
        state_ = State::BeforeAttributeValue;
      } else if (c == '>') {
        emit_tag();
      } else {
        state_ = State::AttributeName;
      }
      return;
    case State::BeforeAttributeValue:
      if (is_html_space(c)) return;
      if (c == '"') {
        state_ = State::AttributeValueDoubleQuoted;
      } else if (c == '\'') {
        state_ = State::AttributeValueSingleQuoted;
      } else if (c == '>') {
        emit_tag();
      } else {
        state_ = State::AttributeValueUnquoted;
      }
      return;
    case State::AttributeValueDoubleQuoted:
      if (c == '"') state_ = State::AfterAttributeValueQuoted;
      return;
    case State::AttributeValueSingleQuoted:
      if (c == '\'') state_ = State::AfterAttributeValueQuoted;
      return;
    // A "/" gets no case of its own: in "<a href=/x/>" both slashes belong to the value.
    case State::AttributeValueUnquoted:
      if (is_html_space(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == '>') {
        emit_tag();
      }
      return;
    case State::AfterAttributeValueQuoted:
      if (is_html_space(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == '/') {
        state_ = State::SelfClosingStartTag;
      } else if (c == '>') {
        emit_tag();
      } else {
        state_ = State::AttributeName;
      }
      return;
    case State::SelfClosingStartTag:
      if (c == '>') {
        emit_tag();
      } else {
        state_ = State::BeforeAttributeName;
        // The character after a stray "/" is read again as the possible start of an attribute. If
        // it were dropped, the "=" in "<a/b=c>" would start a name and the value would be missed.
        // The recursion is one level deep, since BeforeAttributeName does not feed again.
        feed(c);
      }
      return;
    case State::MarkupDeclarationOpen:
      markup_declaration(c);
      return;
    case State::CommentStart:
      // "<!-->" and, one state later, "<!--->" are already complete comments.
      state_ = c == '-' ? State::CommentStartDash : c == '>' ? State::Data : State::Comment;
      return;
    case State::CommentStartDash:
      state_ = c == '-' ? State::CommentEnd : c == '>' ? State::Data : State::Comment;
      return;
    case State::Comment:
      if (c == '-') state_ = State::CommentEndDash;
      return;
    case State::CommentEndDash:
      state_ = c == '-' ? State::CommentEnd : State::Comment;
      return;
    case State::CommentEnd:
      if (c == '>') {
        state_ = State::Data;
      } else if (c == '!') {
        state_ = State::CommentEndBang;
      } else if (c != '-') {
        // Further dashes stay in CommentEnd, so "--->" closes the comment too.
        state_ = State::Comment;
      }
      return;
    case State::CommentEndBang:
      state_ = c == '>' ? State::Data : c == '-' ? State::CommentEndDash : State::Comment;
      return;
    case State::BogusComment:
      if (c == '>') state_ = State::Data;
      return;
    case State::CdataSection:
      if (c == '>' && brackets_ >= 2) {
        state_ = State::Data;
      } else if (c == ']') {
        // The count stops at 2, which lets "]]]>" end the section and keeps the small counter from
        // wrapping.
        brackets_ = brackets_ < 2 ? static_cast<std::uint8_t>(brackets_ + 1) : brackets_;
      } else {
        brackets_ = 0;
      }
      return;
    case State::RawText:
      raw_text(c);
      return;
    case State::PlainText:
      return;
  }
}

void HtmlPlaceScanner::feed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // In these two states only "<" can change anything, so the search skips to it with the same
    // result as feeding each character. Once part of an end tag has matched, every character
    // counts and the skip would be wrong.
    if ((state_ == State::Data || (state_ == State::RawText && raw_matched_ == 0))) {
      i = text.find('<', i);
      if (i == std::string_view::npos) return;
    } else if (state_ == State::PlainText) {
      return;
    }
    feed(text[i++]);
  }
}

// Leaves the state as if something other than markup characters stood at this point, so that the
// text fed afterwards is read in the right context.
HtmlPlace HtmlPlaceScanner::block() {
  switch (state_) {
    case State::Data:
      return HtmlPlace::Text;
    case State::TagOpen:
      // "<" before anything but a letter is text.
      state_ = State::Data;
      return HtmlPlace::Text;
    case State::EndTagOpen:
      state_ = State::BogusComment;
      return HtmlPlace::Raw;
    case State::TagName:
      // Part of the name; the raw-text names are ASCII, so no longer one.
      tag_name_overflow_ = true;
      return HtmlPlace::Tag;
    case State::BeforeAttributeName:
    case State::AttributeName:
    case State::AfterAttributeName:
    case State::AfterAttributeValueQuoted:
    case State::SelfClosingStartTag:
      // Counts as part of an attribute name, so a following "=" still introduces a value.
      state_ = State::AttributeName;
      return HtmlPlace::Tag;
    case State::BeforeAttributeValue:
      // The value has now begun without a quote, so a quote fed next is part of it and does not
      // open a quoted value.
      state_ = State::AttributeValueUnquoted;
      return HtmlPlace::Raw;
    case State::AttributeValueDoubleQuoted:
    case State::AttributeValueSingleQuoted:
    case State::AttributeValueUnquoted:
      return HtmlPlace::Raw;
    case State::MarkupDeclarationOpen:
      state_ = State::BogusComment;
      return HtmlPlace::Raw;
    case State::CommentStart:
    case State::CommentStartDash:
    case State::Comment:
    case State::CommentEndDash:
    case State::CommentEnd:
    case State::CommentEndBang:
      // Dashes seen before this point no longer count towards the end: "--" here and ">" after it
      // leave the comment open.
      state_ = State::Comment;
      return HtmlPlace::Raw;
    case State::CdataSection:
      brackets_ = 0;
      return HtmlPlace::Raw;
    case State::RawText:
      // Breaks a partly matched end tag in the same way: "</sty" before and "le>" after do not
      // close a style element.
      raw_matched_ = 0;
      return HtmlPlace::Raw;
    case State::BogusComment:
    case State::PlainText:
      return HtmlPlace::Raw;
  }
  return HtmlPlace::Raw;
}

}  // namespace morvane
