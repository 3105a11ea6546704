// The insertion modes after the body: after body, in frameset, after
// frameset, after after body, after after frameset.

#include <string>

#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

void TreeBuilder::after_body(Token& t) {
  if (t.type == TokenType::Characters) {
    // Only the leading whitespace is handled as body text without leaving this mode. For " x" the
    // space goes to in_body_characters, and the "x" left in the token falls through to the switch
    // back to InBody.
    const std::string_view space = take_leading_space(t);
    if (!space.empty()) in_body_characters(space);
    if (t.text.empty()) return;
  }
  // The bottom of the stack is the root element, so the comment becomes a child of the root and
  // not of the body, which may still be the current node.
  if (t.type == TokenType::Comment) return insert_comment_in(open_[0].id, t.text);
  if (t.type == TokenType::Doctype) return;
  if (is_start(t) && tag_ == html) return in_body(t);
  if (is_end(t) && tag_ == html) {
    // With a context element set, the end tag is dropped and the mode stays as it is.
    if (context_) return;
    return set_mode(InsertionMode::AfterAfterBody);
  }
  if (t.type == TokenType::EndOfFile) return stop_parsing();
  set_mode(InsertionMode::InBody);
  reprocess();
}

void TreeBuilder::in_frameset(Token& t) {
  switch (t.type) {
    case TokenType::Characters: {
      // Whitespace is kept wherever it stands in the run and the rest is dropped: "a b c" yields
      // two spaces.
      const std::string spaces = keep_spaces(t.text);
      if (!spaces.empty()) insert_characters(spaces);
      return;
    }
    case TokenType::NullCharacter:
    case TokenType::Doctype:
      return;
    case TokenType::Comment:
      return insert_comment(t.text);
    case TokenType::EndOfFile:
      return stop_parsing();
    case TokenType::StartTag:
      if (tag_ == html) return in_body(t);
      if (tag_ == frameset) {
        insert_html_element(t, frameset);
        return;
      }
      if (tag_ == frame) {
        insert_html_element(t, frame);
        // A frame takes no children, so it leaves the stack at once and the frameset is current
        // again.
        pop();
        return;
      }
      if (tag_ == noframes) return in_head(t);
      return;
    case TokenType::EndTag:
      if (tag_ == frameset) {
        // With one element on the stack only the root is left, and it must not be popped.
        if (open_.size() == 1) return;
        pop();
        // For nested framesets the mode stays until the outermost one closes: after an inner end
        // tag the current node is still a frameset.
        if (!context_ && !current_is(frameset)) set_mode(InsertionMode::AfterFrameset);
      }
      return;
  }
}

void TreeBuilder::after_frameset(Token& t) {
  switch (t.type) {
    case TokenType::Characters: {
      const std::string spaces = keep_spaces(t.text);
      if (!spaces.empty()) insert_characters(spaces);
      return;
    }
    case TokenType::NullCharacter:
    case TokenType::Doctype:
      return;
    case TokenType::Comment:
      return insert_comment(t.text);
    case TokenType::EndOfFile:
      return stop_parsing();
    case TokenType::StartTag:
      if (tag_ == html) return in_body(t);
      if (tag_ == noframes) return in_head(t);
      return;
    case TokenType::EndTag:
      if (tag_ == html) set_mode(InsertionMode::AfterAfterFrameset);
      return;
  }
}

void TreeBuilder::after_after_body(Token& t) {
  // Unlike after_body, which adds comments to the root element, this appends them to the document
  // itself, after the root.
  if (t.type == TokenType::Comment) return insert_comment_in(sink_.get_document(), t.text);
  if (t.type == TokenType::Characters) {
    const std::string_view space = take_leading_space(t);
    if (!space.empty()) in_body_characters(space);
    if (t.text.empty()) return;
  }
  if (t.type == TokenType::Doctype || (is_start(t) && tag_ == html)) return in_body(t);
  if (t.type == TokenType::EndOfFile) return stop_parsing();
  // Content after the end of the document reopens the body: the mode goes back to InBody and the
  // same token is handled there.
  set_mode(InsertionMode::InBody);
  reprocess();
}

void TreeBuilder::after_after_frameset(Token& t) {
  switch (t.type) {
    case TokenType::Comment:
      return insert_comment_in(sink_.get_document(), t.text);
    case TokenType::Characters: {
      const std::string spaces = keep_spaces(t.text);
      // Whitespace goes through the body's character handling here, where in_frameset and
      // after_frameset insert it directly.
      if (!spaces.empty()) in_body_characters(spaces);
      return;
    }
    case TokenType::Doctype:
      return in_body(t);
    case TokenType::EndOfFile:
      return stop_parsing();
    case TokenType::StartTag:
      if (tag_ == html) return in_body(t);
      if (tag_ == noframes) return in_head(t);
      return;
    default:
      return;
  }
}

}  // namespace morvane::html
