// The insertion modes before the body: initial, before html, before head,
// in head (in head noscript never runs: scripting is on), after head.

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

namespace {

// Public identifiers (prefixes, compared ignoring ASCII case) that put a
// document in quirks mode.
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Worked out at compile time, so the buffer in has_quirks_prefix grows by itself when a longer
// prefix is added to the table.
constexpr std::size_t kLongestQuirksPrefix = [] {
  std::size_t longest = 0;
  for (std::string_view prefix : kQuirksPublicPrefixes) longest = std::max(longest, prefix.size());
  return longest;
}();

// An upper case letter in the table could never match the lowered identifier, so such an entry
// stops the build.
static_assert([] {
  for (std::string_view prefix : kQuirksPublicPrefixes)
    for (const char c : prefix)
      if (base::is_ascii_upper(c)) return false;
  return true;
}());

// The prefixes are lower case: the identifier's head is lowered once, and
// each prefix is then a plain comparison.
bool has_quirks_prefix(std::string_view pub) {
  // Left uninitialized on purpose of cost: only the first size characters are written, and head
  // covers exactly those. An identifier shorter than a prefix simply fails starts_with for it.
  std::array<char, kLongestQuirksPrefix> lowered;
  const std::size_t size = std::min(pub.size(), lowered.size());
  for (std::size_t i = 0; i < size; ++i) lowered[i] = base::to_ascii_lower(pub[i]);
  const std::string_view head(lowered.data(), size);
  for (std::string_view prefix : kQuirksPublicPrefixes)
    if (head.starts_with(prefix)) return true;
  return false;
}

// The tests run from the strongest result to the weakest, and the first match decides. Quirks
// matches must come before the limited quirks ones, and NoQuirks is what remains.
QuirksMode doctype_quirks(const Token& t) {
  // A missing name reads as the empty string, which differs from "html", so it gives quirks mode
  // too.
  if (t.force_quirks || t.doctype_name.value_or("") != "html") return QuirksMode::Quirks;
  const std::string_view pub = t.public_id.value_or("");
  if (t.public_id) {
    if (base::equals_ignoring_ascii_case(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        base::equals_ignoring_ascii_case(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") ||
        base::equals_ignoring_ascii_case(pub, "HTML"))
      return QuirksMode::Quirks;
    if (has_quirks_prefix(pub)) return QuirksMode::Quirks;
  }
  if (t.system_id && base::equals_ignoring_ascii_case(
                         *t.system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
    return QuirksMode::Quirks;
  // Without a public identifier only the tests above can give quirks mode; the rest all look at
  // its prefix.
  if (!t.public_id) return QuirksMode::NoQuirks;
  const bool html401 = base::starts_with_ignoring_ascii_case(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                       base::starts_with_ignoring_ascii_case(pub, "-//W3C//DTD HTML 4.01 Transitional//");
  // The two HTML 4.01 prefixes depend on the system identifier: Transitional without one is
  // Quirks, and with one it reaches the later test and is LimitedQuirks. The XHTML 1.0 prefixes
  // give LimitedQuirks either way.
  if (!t.system_id && html401) return QuirksMode::Quirks;
  if (base::starts_with_ignoring_ascii_case(pub, "-//W3C//DTD XHTML 1.0 Frameset//") ||
      base::starts_with_ignoring_ascii_case(pub, "-//W3C//DTD XHTML 1.0 Transitional//"))
    return QuirksMode::LimitedQuirks;
  if (t.system_id && html401) return QuirksMode::LimitedQuirks;
  return QuirksMode::NoQuirks;
}

}  // namespace

void TreeBuilder::handle_doctype(const Token& t) {
  quirks_mode_ = doctype_quirks(t);
  sink_.append_doctype_to_document(t.doctype_name.value_or(""), t.public_id.value_or(""),
                                   t.system_id.value_or(""));
  sink_.set_quirks_mode(quirks_mode_);
}

// Inserts the element and hands its content to the tokenizer state given by the caller. The Text
// mode then collects the characters and returns to original_mode_ when the element ends.
void TreeBuilder::parse_generic_text(Token& t, TokenizerState state) {
  insert_html_element(t, tag_);
  tokenizer_.set_state(state);
  // The tokenizer needs the name to tell the matching end tag from text: inside a title, "</b>" is
  // plain content.
  tokenizer_.set_last_start_tag(t.tag_name);
  // Must be saved before the mode changes, or Text would return to itself.
  original_mode_ = mode_;
  set_mode(InsertionMode::Text);
}

void TreeBuilder::initial(Token& t) {
  take_leading_space(t);
  // A token that held nothing but whitespace is used up here and does not count as a missing
  // doctype.
  if (chars_empty(t)) return;
  if (t.type == TokenType::Comment) return insert_comment_in(sink_.get_document(), t.text);
  if (t.type == TokenType::Doctype) {
    handle_doctype(t);
    return set_mode(InsertionMode::BeforeHtml);
  }
  // Any other token means that the document has no doctype, which selects quirks mode. The token
  // is then handled again in BeforeHtml.
  quirks_mode_ = QuirksMode::Quirks;
  sink_.set_quirks_mode(quirks_mode_);
  set_mode(InsertionMode::BeforeHtml);
  reprocess();
}

void TreeBuilder::before_html(Token& t) {
  take_leading_space(t);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment_in(sink_.get_document(), t.text);
  if (is_start(t) && tag_ == html) {
    const NodeId root = create_element(t, ns_html, html);
    sink_.append(sink_.get_document(), root);
    push(root, ns_html, html);
    return set_mode(InsertionMode::BeforeHead);
  }
  // Of the end tags only head, body, html and br imply a root element; others are dropped.
  if (is_end(t) && !(tag_ == head || tag_ == body || tag_ == html || tag_ == br)) return;
  // No start tag supplied this root, so it gets no attributes, and the token that forced it is
  // reprocessed in BeforeHead.
  const NodeId root = sink_.create_element(QualifiedName{empty, ns_html, html}, {});
  sink_.append(sink_.get_document(), root);
  push(root, ns_html, html);
  set_mode(InsertionMode::BeforeHead);
  reprocess();
}

void TreeBuilder::before_head(Token& t) {
  take_leading_space(t);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (is_start(t) && tag_ == html) return in_body(t);
  if (is_start(t) && tag_ == head) {
    // The head is remembered because after_head has to put it back on the stack for late head
    // content.
    head_ = insert_html_element(t, head);
    return set_mode(InsertionMode::InHead);
  }
  if (is_end(t) && !(tag_ == head || tag_ == body || tag_ == html || tag_ == br)) return;
  // An implied head goes the same way as a written one, so head_ is set on both ways into InHead.
  head_ = insert_html_element(head);
  set_mode(InsertionMode::InHead);
  reprocess();
}

void TreeBuilder::in_head(Token& t) {
  const std::string_view space = take_leading_space(t);
  if (!space.empty()) insert_characters(space);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (is_start(t)) {
    if (tag_ == html) return in_body(t);
    if (tag_ == base || tag_ == basefont || tag_ == bgsound || tag_ == link || tag_ == meta) {
      insert_html_element(t, tag_);
      pop();
      return;
    }
    if (tag_ == title) return parse_generic_text(t, TokenizerState::RcData);
    if (tag_ == noscript || tag_ == noframes || tag_ == style) {
      return parse_generic_text(t, TokenizerState::RawText);
    }
    if (tag_ == script) return parse_generic_text(t, TokenizerState::ScriptData);
    if (tag_ == template_) {
      insert_html_element(t, template_);
      // The marker fences off formatting elements opened inside the template, and closing the
      // template clears the list back to it.
      push_marker();
      frameset_ok_ = false;
      set_mode(InsertionMode::InTemplate);
      // One entry is pushed for each template opened. in_template replaces that entry as content
      // arrives, and the end tag or end of file pops it.
      template_modes_.push_back(InsertionMode::InTemplate);
      return;
    }
    if (tag_ == head) return;
  } else if (is_end(t)) {
    if (tag_ == head) {
      pop();
      return set_mode(InsertionMode::AfterHead);
    }
    if (tag_ == template_) {
      // With no template open there is no saved mode to pop, so a stray end tag has to stop here.
      if (open_count(template_) == 0) return;
      generate_all_implied_end_tags_thoroughly();
      pop_until(template_);
      clear_formatting_to_last_marker();
      template_modes_.pop_back();
      // The template may have been opened in any of several modes, so the mode is worked out again
      // from the stack.
      return reset_insertion_mode();
    }
    if (!(tag_ == body || tag_ == html || tag_ == br)) return;
  }
  // Anything that does not belong in the head closes it. A p start tag, for example, pops the
  // head, moves to AfterHead, gets an implied body there and is at last handled in InBody.
  pop();
  set_mode(InsertionMode::AfterHead);
  reprocess();
}

void TreeBuilder::after_head(Token& t) {
  const std::string_view space = take_leading_space(t);
  if (!space.empty()) insert_characters(space);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (is_start(t)) {
    if (tag_ == html) return in_body(t);
    if (tag_ == body) {
      insert_html_element(t, body);
      // An explicit body tag rules out a later frameset; the implied body below leaves the flag
      // alone.
      frameset_ok_ = false;
      return set_mode(InsertionMode::InBody);
    }
    if (tag_ == frameset) {
      insert_html_element(t, frameset);
      return set_mode(InsertionMode::InFrameset);
    }
    if (kInHeadStartTags.contains(tag_)) {
      // Head content found after the head was closed still belongs in it, so the head goes back on
      // the stack while in_head inserts the element. This relies on head_ being set.
      const NodeId h = *head_;
      push(h, ns_html, head);
      in_head(t);
      // The head need not be on top any more, so a plain pop could take the wrong element. After a
      // style tag the stack is html, head, style, and removing the head by id leaves html, style.
      // After a meta tag, already popped, the head is on top.
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].id == h) {
          remove_from_stack(i);
          break;
        }
      }
      return;
    }
    if (tag_ == head) return;
  } else if (is_end(t)) {
    if (tag_ == template_) return in_head(t);
    if (!(tag_ == body || tag_ == html || tag_ == br)) return;
  }
  // Everything else implies a body without attributes, and the token is then handled as its first
  // content.
  insert_html_element(body);
  set_mode(InsertionMode::InBody);
  reprocess();
}

}  // namespace morvane::html
