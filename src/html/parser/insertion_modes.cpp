// The insertion modes of the tree builder, in the standard's order.

#include <algorithm>

#include "html/parser/tag_sets.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;

namespace {

// U+FFFD as UTF-8. text() inserts it for a null character, where in_body drops the null instead.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_start(const Token& t) { return t.type == TokenType::StartTag; }
bool is_end(const Token& t) { return t.type == TokenType::EndTag; }
// A null character counts as text here, so in_table hands it to in_table_text, which drops it,
// rather than going on to the tag tests.
bool is_chars(const Token& t) {
  return t.type == TokenType::Characters || t.type == TokenType::NullCharacter;
}

// Returns the index of the first byte that is not HTML space: 2 for two spaces and an "a", 0 for
// empty text. Text of nothing but whitespace gives text.size(), which has_non_space relies on.
std::size_t leading_space(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_html_space(text[n])) ++n;
  return n;
}

bool has_non_space(std::string_view text) { return leading_space(text) != text.size(); }

// Splits off the leading whitespace of a character token. Returns the
// whitespace; the token keeps the rest (a null character is never space).
std::string_view take_leading_space(Token& t) {
  if (t.type != TokenType::Characters) return {};
  const std::size_t n = leading_space(t.text);
  // A view of the same bytes as t.text, taken before the prefix is removed. When the whole text is
  // whitespace the token is left empty, and chars_empty then tells the caller that nothing remains
  // to be handled.
  const std::string_view space = t.text.substr(0, n);
  t.text.remove_prefix(n);
  return space;
}

// The whitespace of a character token, for the modes that insert each
// whitespace character and ignore every other one (framesets, a column group
// that is not the current node): a run may mix both, as in "a b".
std::string keep_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (is_html_space(c)) out.push_back(c);
  return out;
}

// Lets a mode stop once take_leading_space has used up the text. A null character does not count
// as empty, so in the modes before the body it goes on to the fallback as other content does.
bool chars_empty(const Token& t) { return t.type == TokenType::Characters && t.text.empty(); }

// Returns the first attribute of that name as a view of its value, so the result must not outlive
// that value. nullopt means that the attribute is absent; one with an empty value gives an empty
// view.
std::optional<std::string_view> attribute_value(const Token& t, std::string_view name) {
  for (const TokenAttribute& a : t.attributes)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

// A missing type attribute counts as not hidden. The case of the value is ignored, so "HIDDEN"
// matches as well.
bool is_hidden_input(const Token& t) {
  const auto type_value = attribute_value(t, "type");
  return type_value && equals_ignoring_ascii_case(*type_value, "hidden");
}

constexpr AtomSet kHeadings = {h1, h2, h3, h4, h5, h6};
// a and nobr are left out because their start tags need extra steps before they join the
// formatting list. in_body_end_tag names them next to this set, as the three share one path there.
constexpr AtomSet kFormatting = {b, big, code, em, font, i, s, small, strike, strong, tt, u};
// Other modes use this set to decide what to pass to in_head, so each tag in it needs a branch
// there that returns. A tag without one would fall through to the end of in_head, which pops the
// current node and changes the mode.
constexpr AtomSet kInHeadStartTags = {base, basefont, bgsound, link, meta, noframes, script,
                                      style, template_, title};
constexpr AtomSet kBlockStartTags = {address, article, aside, blockquote, center, details,
                                     dialog, dir, div, dl, fieldset, figcaption, figure, footer,
                                     header, hgroup, main, menu, nav, ol, p, search, section,
                                     summary, ul};
// Differs from kBlockStartTags in four tags: button, listing and pre are added, since their start
// tags have branches of their own but their end tags are plain, and p is absent because its end
// tag can create an element.
constexpr AtomSet kBlockEndTags = {address, article, aside, blockquote, button, center, details,
                                   dialog, dir, div, dl, fieldset, figcaption, figure, footer,
                                   header, hgroup, listing, main, menu, nav, ol, pre, search,
                                   section, summary, ul};
// Start tags that in_body ignores. table is not among them, as it has its own branch before this
// set is tested.
constexpr AtomSet kTableStructure = {caption, col, colgroup, frame, head, tbody, td, tfoot, th,
                                     thead, tr};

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

// The tests run from strongest to weakest and the first match wins. The quirks tests therefore
// have to stay ahead of the limited-quirks ones, and the name is compared exactly, so anything but
// "html" gives quirks whatever the identifiers are.
QuirksMode doctype_quirks(const Token& t) {
  if (t.force_quirks || t.doctype_name.value_or("") != "html") return QuirksMode::Quirks;
  // Without a public identifier pub is empty. Presence is tested on t.public_id itself, since an
  // identifier that is present but empty has to be told from a missing one.
  const std::string_view pub = t.public_id.value_or("");
  if (t.public_id) {
    if (equals_ignoring_ascii_case(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        equals_ignoring_ascii_case(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") ||
        equals_ignoring_ascii_case(pub, "HTML"))
      return QuirksMode::Quirks;
    for (std::string_view prefix : kQuirksPublicPrefixes)
      if (starts_with_ignoring_ascii_case(pub, prefix)) return QuirksMode::Quirks;
  }
  if (t.system_id && equals_ignoring_ascii_case(
                         *t.system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
    return QuirksMode::Quirks;
  // A plain <!DOCTYPE html> ends here with NoQuirks: its name matches and it has neither
  // identifier. The tests below all look at the public identifier.
  if (!t.public_id) return QuirksMode::NoQuirks;
  // For the HTML 4.01 Frameset and Transitional identifiers the result depends on the system
  // identifier. "-//W3C//DTD HTML 4.01 Transitional//EN" alone gives Quirks, and the same with a
  // system identifier gives LimitedQuirks. The XHTML 1.0 pair gives LimitedQuirks either way.
  const bool html401 = starts_with_ignoring_ascii_case(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                       starts_with_ignoring_ascii_case(pub, "-//W3C//DTD HTML 4.01 Transitional//");
  if (!t.system_id && html401) return QuirksMode::Quirks;
  if (starts_with_ignoring_ascii_case(pub, "-//W3C//DTD XHTML 1.0 Frameset//") ||
      starts_with_ignoring_ascii_case(pub, "-//W3C//DTD XHTML 1.0 Transitional//"))
    return QuirksMode::LimitedQuirks;
  if (t.system_id && html401) return QuirksMode::LimitedQuirks;
  return QuirksMode::NoQuirks;
}

}  // namespace

void TreeBuilder::handle_doctype(const Token& t) {
  quirks_mode_ = doctype_quirks(t);
  // The sink gets an empty string for a missing name or identifier, so the difference between
  // missing and empty is lost from here on. doctype_quirks has to work from the token's optionals.
  sink_.append_doctype_to_document(t.doctype_name.value_or(""), t.public_id.value_or(""),
                                   t.system_id.value_or(""));
  sink_.set_quirks_mode(quirks_mode_);
}

// Starts an element whose content is text up to its end tag. The element stays on the stack as the
// current node, text() fills it and pops it, and the mode saved in original_mode_ is taken up
// again after that.
void TreeBuilder::parse_generic_text(Token& t, TokenizerState state) {
  insert_html_element(t, tag_);
  tokenizer_.set_state(state);
  // The tokenizer needs this name to tell the end tag that closes the element from text that
  // merely looks like a tag, such as "</b>" inside a style element.
  tokenizer_.set_last_start_tag(t.tag_name);
  // Saved before set_mode replaces the mode. in_table_text uses the same field, but it restores
  // the mode before it passes a tag on, so the two uses do not overlap.
  original_mode_ = mode_;
  set_mode(InsertionMode::Text);
}

// ---------------------------------------------------------------------------

void TreeBuilder::initial(Token& t) {
  // Whitespace before the doctype is thrown away: the returned view is not used. The same holds in
  // before_html and before_head, while in_head and after_head insert it.
  take_leading_space(t);
  if (chars_empty(t)) return;
  // No element is open yet, so the comment goes to the document itself rather than to a current
  // node.
  if (t.type == TokenType::Comment) return insert_comment_in(sink_.get_document(), t.text);
  if (t.type == TokenType::Doctype) {
    handle_doctype(t);
    return set_mode(InsertionMode::BeforeHtml);
  }
  // Reached by anything but whitespace, a comment or a doctype, which means that the document has
  // no doctype. The token is then handled again, because it has only shown that the doctype is
  // missing and still has to build its part of the tree.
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
    // The root is appended to the document and pushed by hand, as the stack is still empty and
    // there is no current node to insert into.
    const NodeId root = create_element(t, ns_html, html);
    sink_.append(sink_.get_document(), root);
    push(root, ns_html, html);
    return set_mode(InsertionMode::BeforeHead);
  }
  // These four end tags count as a sign that content has begun, so they create the missing html
  // element and are then handled again. Other end tags are dropped. before_head applies the same
  // rule to the head element.
  if (is_end(t) && !(tag_ == head || tag_ == body || tag_ == html || tag_ == br)) return;
  // The implied root has no attributes. If an html start tag comes later, in_body_start_tag adds
  // the attributes of that tag which the root lacks.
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
    // head_ keeps the element after it has left the stack, because after_head needs to reopen it
    // for a late meta, script or similar tag.
    head_ = insert_html_element(t, head);
    return set_mode(InsertionMode::InHead);
  }
  if (is_end(t) && !(tag_ == head || tag_ == body || tag_ == html || tag_ == br)) return;
  head_ = insert_html_element(head);
  set_mode(InsertionMode::InHead);
  reprocess();
}

void TreeBuilder::in_head(Token& t) {
  const std::string_view space = take_leading_space(t);
  // The leading whitespace belongs to the head even when the rest of the run does not. For "\n  x"
  // the newline and spaces go into the head, and "x" then closes it and is handled again in
  // AfterHead.
  if (!space.empty()) insert_characters(space);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (is_start(t)) {
    if (tag_ == html) return in_body(t);
    // These elements have no content, so they are popped straight after the insertion. Left on the
    // stack, they would take in whatever follows.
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
      // The marker keeps formatting elements opened outside the template from being reopened
      // inside it. The end tag and in_template_eof both clear the list back to this marker and
      // drop the entry pushed on template_modes_, so the three have to stay in step.
      push_marker();
      frameset_ok_ = false;
      set_mode(InsertionMode::InTemplate);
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
      // Besides ignoring a stray end tag, this test guards the steps below: without an open
      // template there may be no entry in template_modes_ for pop_back to remove.
      if (open_count(template_) == 0) return;
      generate_all_implied_end_tags_thoroughly();
      pop_until(template_);
      clear_formatting_to_last_marker();
      template_modes_.pop_back();
      // The mode to return to is not stored. It is worked out from the elements left on the stack
      // and, for an enclosing template, from the last entry of template_modes_, which is why the
      // pop has to come first.
      return reset_insertion_mode();
    }
    if (!(tag_ == body || tag_ == html || tag_ == br)) return;
  }
  // Takes the head to be the current node. Other modes also call in_head, but with tags that have
  // returned from a branch above, so this fallback is reached in the InHead mode itself: "<p>"
  // closes the head and goes on to after_head.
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
      // An explicit body tag rules out a later frameset. The implied body further down leaves the
      // flag alone, so a frameset start tag can still replace that body while it holds nothing
      // that clears the flag.
      frameset_ok_ = false;
      return set_mode(InsertionMode::InBody);
    }
    if (tag_ == frameset) {
      insert_html_element(t, frameset);
      return set_mode(InsertionMode::InFrameset);
    }
    if (kInHeadStartTags.contains(tag_)) {
      // The head was popped when its mode ended. It goes back on the stack for this one token, so
      // that in_head inserts the late element into the head and not after it. head_ must hold a
      // node at this point.
      const NodeId h = *head_;
      push(h, ns_html, head);
      in_head(t);
      // The head may no longer be on top: a script, style, title or template start tag leaves its
      // new element open above it. So the head is looked up by id and taken out from where it
      // stands, and the new element stays current.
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
  insert_html_element(body);
  set_mode(InsertionMode::InBody);
  reprocess();
}

// ---------------------------------------------------------------------------
// In body.

void TreeBuilder::in_body_characters(std::string_view text) {
  // Formatting elements that were closed by misnesting are reopened first, so that the text ends
  // up inside them. This can change the current node, which is why the insertion comes second.
  reconstruct_formatting();
  insert_characters(text);
  // Whitespace alone does not rule out a frameset, but the first other character does. Once the
  // flag is false the text need not be scanned again.
  if (frameset_ok_ && has_non_space(text)) frameset_ok_ = false;
}

void TreeBuilder::in_body(Token& t) {
  // A null character is dropped here, so in_body_characters does not get one from this switch. The
  // modes that fall back on in_body inherit this.
  switch (t.type) {
    case TokenType::NullCharacter:
      return;
    case TokenType::Characters:
      return in_body_characters(t.text);
    case TokenType::Comment:
      return insert_comment(t.text);
    case TokenType::Doctype:
      return;
    case TokenType::StartTag:
      return in_body_start_tag(t);
    case TokenType::EndTag:
      return in_body_end_tag(t);
    case TokenType::EndOfFile:
      return in_body_eof();
  }
}

void TreeBuilder::in_body_eof() {
  // With templates still open at the end of the input, they are closed one at a time before
  // parsing stops.
  if (!template_modes_.empty()) return in_template_eof();
  stop_parsing();
}

void TreeBuilder::in_body_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == html) {
    if (open_count(template_) != 0) return;
    // A second html tag creates no element. It can only add attributes that the root does not have
    // yet: with lang already set, a second lang is ignored while a new class is added.
    sink_.add_attrs_if_missing(open_[0].id, take_attributes(t, ns_html));
    return;
  }
  if (kInHeadStartTags.contains(tag)) return in_head(t);
  if (tag == body) {
    // The body, when there is one, is the second entry of the stack, right above html. A fragment
    // may have just its root there, so the size is tested before the entry is read.
    if (open_.size() < 2 || !(open_[1].ns == ns_html && open_[1].local == body) ||
        open_count(template_) != 0)
      return;
    frameset_ok_ = false;
    sink_.add_attrs_if_missing(open_[1].id, take_attributes(t, ns_html));
    return;
  }
  if (tag == frameset) {
    if (open_.size() < 2 || !(open_[1].ns == ns_html && open_[1].local == body)) return;
    if (!frameset_ok_) return;
    // The body is detached while open_[1] still names it, since the pops that follow take it off
    // the stack. They leave html as the current node, and the frameset becomes its child.
    sink_.remove_from_parent(open_[1].id);
    while (open_.size() > 1) pop();
    insert_html_element(t, frameset);
    return set_mode(InsertionMode::InFrameset);
  }
  if (kBlockStartTags.contains(tag)) {
    // A p cannot hold a block, so an open one is closed first: "<p>a<div>b" makes the div a
    // sibling of the p. The Button scope keeps a p outside an enclosing button from being closed
    // by content inside it.
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, tag);
    return;
  }
  if (kHeadings.contains(tag)) {
    if (in_scope(p, Scope::Button)) close_p();
    // Headings do not nest directly: "<h1>a<h2>b" closes the h1 and makes the two siblings. Just
    // the current node is looked at, so a heading further up the stack stays open.
    if (current().ns == ns_html && kHeadings.contains(current().local)) pop();
    insert_html_element(t, tag);
    return;
  }
  if (tag == pre || tag == listing) {
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, tag);
    // Asks for a newline right after the start tag to be dropped, so that "<pre>\nx" holds "x".
    // textarea sets the same flag.
    skip_newline_ = true;
    frameset_ok_ = false;
    return;
  }
  if (tag == form) {
    const bool in_template = open_count(template_) != 0;
    // One form at a time is tracked outside templates, and a nested form tag is ignored. Within a
    // template form_ is neither a bar nor updated, so a form there leaves the outer one as it was.
    if (form_ && !in_template) return;
    if (in_scope(p, Scope::Button)) close_p();
    const NodeId f = insert_html_element(t, form);
    if (!in_template) form_ = f;
    return;
  }
  if (tag == li || tag == dd || tag == dt) {
    frameset_ok_ = false;
    // Without an open li (dd, dt) the walk below can only end at a special
    // element, so it is skipped.
    const bool any = tag == li ? open_count(li) != 0 : open_count(dd) + open_count(dt) != 0;
    // Walks from the current node outwards to the item that this tag ends. In "<li><p>a<li>" the p
    // is passed over and the first li is closed. In "<li><ul><li>" the walk stops at the ul, a
    // special element, so the outer li stays open.
    for (std::size_t i = open_.size(); any && i-- > 0;) {
      const OpenElement& node = open_[i];
      if (node.ns == ns_html) {
        const bool match = tag == li ? node.local == li : (node.local == dd || node.local == dt);
        if (match) {
          // Copied, because node refers into open_ and the pops below remove that entry.
          const Atom name = node.local;
          generate_implied_end_tags(name);
          pop_until(name);
          break;
        }
        // address, div and p are special elements, but they do not shield an open item:
        // "<li><div>a<li>" still closes the first li.
        if (is_special(node) && node.local != address && node.local != div && node.local != p) break;
      } else if (is_special(node)) {
        break;
      }
    }
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, tag);
    return;
  }
  if (tag == plaintext) {
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, plaintext);
    // The mode stays as it is. The tokenizer does not leave this state again, so the rest of the
    // input arrives as text, end tags included.
    tokenizer_.set_state(TokenizerState::PlainText);
    return;
  }
  if (tag == button) {
    // Buttons do not nest: a second button start tag first closes the open one, with whatever is
    // still open inside it.
    if (in_scope(button, Scope::Default)) {
      generate_implied_end_tags();
      pop_until(button);
    }
    reconstruct_formatting();
    insert_html_element(t, button);
    frameset_ok_ = false;
    return;
  }
  if (tag == a) {
    for (std::size_t i = formatting_.size(); i-- > 0;) {
      const Formatting& f = formatting_[i];
      // An entry without an id is a marker. An a opened outside the enclosing cell, caption or
      // template is thus left alone.
      if (!f.id) break;
      if (f.local == a) {
        // Copied before the calls below, which may change formatting_ while f still refers to an
        // entry of it.
        const NodeId old = *f.id;
        if (!adoption_agency(a)) in_body_any_other_end_tag(a);
        // adoption_agency may have dealt with the old link already or may have left it in either
        // list, so both are checked by id. Otherwise the next reconstruct_formatting could reopen
        // the old link around the new one.
        if (const std::size_t fi = find_formatting(old); fi != std::string::npos) remove_formatting(fi);
        if (on_stack(old)) {
          for (std::size_t j = open_.size(); j-- > 0;) {
            if (open_[j].id == old) {
              remove_from_stack(j);
              break;
            }
          }
        }
        break;
      }
    }
    reconstruct_formatting();
    // The element goes on the stack through the insertion and on the formatting list through
    // push_formatting. The second entry is what lets reconstruct_formatting open it again after a
    // block has closed it early.
    push_formatting(insert_html_element(t, a), a);
    return;
  }
  if (kFormatting.contains(tag)) {
    reconstruct_formatting();
    push_formatting(insert_html_element(t, tag), tag);
    return;
  }
  if (tag == nobr) {
    // Runs before the scope test because it may itself reopen a nobr, which the test then has to
    // see. Closing that nobr can leave other formatting elements to be reopened, hence the second
    // call.
    reconstruct_formatting();
    if (in_scope(nobr, Scope::Default)) {
      if (!adoption_agency(nobr)) in_body_any_other_end_tag(nobr);
      reconstruct_formatting();
    }
    push_formatting(insert_html_element(t, nobr), nobr);
    return;
  }
  if (tag == applet || tag == marquee || tag == object) {
    reconstruct_formatting();
    insert_html_element(t, tag);
    // Formatting opened inside stays inside: the matching end tag in in_body_end_tag clears the
    // list back to this marker.
    push_marker();
    frameset_ok_ = false;
    return;
  }
  if (tag == table) {
    // In quirks mode a table may stay inside an open p. In the other two modes "<p><table>" closes
    // the p first, so the choice made in doctype_quirks shows in the tree here.
    if (quirks_mode_ != QuirksMode::Quirks && in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, table);
    frameset_ok_ = false;
    return set_mode(InsertionMode::InTable);
  }
  if (tag == area || tag == br || tag == embed || tag == img || tag == keygen || tag == wbr) {
    reconstruct_formatting();
    insert_html_element(t, tag);
    pop();
    frameset_ok_ = false;
    return;
  }
  if (tag == input) {
    // In a fragment parsed for a select the input is ignored, as there is no open select to close.
    // Otherwise an open select is closed and the input follows it.
    if (context_is_select()) return;
    if (in_scope(select, Scope::Default)) pop_until(select);
    reconstruct_formatting();
    // Read before the insertion gets the token, so the answer does not depend on what becomes of
    // the attributes there. A hidden input shows nothing and leaves frameset_ok_ unchanged.
    const bool hidden = is_hidden_input(t);
    insert_html_element(t, input);
    pop();
    if (!hidden) frameset_ok_ = false;
    return;
  }
  if (tag == param || tag == source || tag == track) {
    insert_html_element(t, tag);
    pop();
    return;
  }
  if (tag == hr) {
    if (in_scope(p, Scope::Button)) close_p();
    // Ends an open option or optgroup, so that a separator in a select stands between the options
    // and not inside one.
    if (in_scope(select, Scope::Default)) generate_implied_end_tags();
    insert_html_element(t, hr);
    pop();
    frameset_ok_ = false;
    return;
  }
  if (tag == image) {
    // image is treated as a misspelt img. The member has to change, not the local tag, because
    // handling the token again starts from tag_.
    tag_ = img;
    return reprocess();
  }
  if (tag == textarea) {
    // Does the work of parse_generic_text itself, with the skipped newline added. The four steps
    // on the tokenizer and the modes have to match the ones there, since text() ends this element
    // too.
    insert_html_element(t, textarea);
    skip_newline_ = true;
    tokenizer_.set_state(TokenizerState::RcData);
    tokenizer_.set_last_start_tag(t.tag_name);
    original_mode_ = mode_;
    frameset_ok_ = false;
    return set_mode(InsertionMode::Text);
  }
  if (tag == xmp) {
    if (in_scope(p, Scope::Button)) close_p();
    reconstruct_formatting();
    frameset_ok_ = false;
    return parse_generic_text(t, TokenizerState::RawText);
  }
  if (tag == iframe) {
    frameset_ok_ = false;
    return parse_generic_text(t, TokenizerState::RawText);
  }
  if (tag == noembed || tag == noscript) return parse_generic_text(t, TokenizerState::RawText);
  // A select holds ordinary content; a nested select start tag closes the
  // open one instead of nesting.
  if (tag == select) {
    if (context_is_select()) return;
    if (in_scope(select, Scope::Default)) {
      pop_until(select);
      return;
    }
    reconstruct_formatting();
    insert_html_element(t, select);
    frameset_ok_ = false;
    return;
  }
  if (tag == option) {
    if (in_scope(select, Scope::Default)) {
      // optgroup is spared, so a new option closes the previous option but stays in its group. The
      // optgroup branch below spares nothing and closes both. Outside a select, just an option
      // that is the current node is closed.
      generate_implied_end_tags(optgroup);
    } else if (current_is(option)) {
      pop();
    }
    reconstruct_formatting();
    insert_html_element(t, option);
    return;
  }
  if (tag == optgroup) {
    if (in_scope(select, Scope::Default)) {
      generate_implied_end_tags();
    } else if (current_is(option)) {
      pop();
    }
    reconstruct_formatting();
    insert_html_element(t, optgroup);
    return;
  }
  if (tag == rb || tag == rtc) {
    if (in_scope(ruby, Scope::Default)) generate_implied_end_tags();
    insert_html_element(t, tag);
    return;
  }
  if (tag == rp || tag == rt) {
    // rtc is spared because it may contain rt elements: in "<rtc><rt>a<rt>b" the second rt closes
    // the first and stays in the rtc. The branch for rb and rtc above closes an open rtc as well.
    if (in_scope(ruby, Scope::Default)) generate_implied_end_tags(rtc);
    insert_html_element(t, tag);
    return;
  }
  if (tag == math || tag == svg) {
    reconstruct_formatting();
    insert_foreign_element(t, tag == math ? ns_mathml : ns_svg, tag);
    // Unlike on an HTML tag such as <div/>, the slash counts here: <svg/> is complete at once and
    // must not take in what follows.
    if (t.self_closing) pop();
    return;
  }
  if (kTableStructure.contains(tag)) return;
  reconstruct_formatting();
  insert_html_element(t, tag);
}

// Closes the nearest open element of that name together with everything above it.
// "<span><b>x</span>" pops b and span. In "<span><div>x</span>" the div is special and stops the
// walk, so the end tag is ignored.
void TreeBuilder::in_body_any_other_end_tag(Atom local) {
  // No open HTML element of that name: the walk would end at a special
  // element and ignore the token.
  if (open_count(local) == 0) return;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const OpenElement& node = open_[i];
    if (node.ns == ns_html && node.local == local) {
      generate_implied_end_tags(local);
      while (open_.size() > i) pop();
      return;
    }
    if (is_special(node)) return;
  }
}

void TreeBuilder::in_body_end_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == template_) return in_head(t);
  if (tag == body || tag == html) {
    if (!in_scope(body, Scope::Default)) return;
    // Only the mode changes: body and html stay on the stack. Content after </body> can therefore
    // go back to InBody and still be added to the same body.
    set_mode(InsertionMode::AfterBody);
    if (tag == html) reprocess();
    return;
  }
  if (kBlockEndTags.contains(tag)) {
    if (!in_scope(tag, Scope::Default)) return;
    generate_implied_end_tags();
    pop_until(tag);
    return;
  }
  if (tag == form) {
    if (open_count(template_) == 0) {
      // form_ is cleared even when the end tag is then ignored, so the next form start tag is not
      // refused. The copy keeps the node for the steps below.
      const OptionalNodeId node = form_;
      form_ = {};
      if (!node || !node_in_scope(*node, Scope::Default)) return;
      generate_implied_end_tags();
      // The form is taken out of the middle of the stack instead of popping down to it. After
      // "<form><div></form>" the div is still open and takes the content that follows, though the
      // form is no longer tracked.
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].id == *node) {
          remove_from_stack(i);
          break;
        }
      }
      return;
    }
    if (!in_scope(form, Scope::Default)) return;
    generate_implied_end_tags();
    pop_until(form);
    return;
  }
  if (tag == select) {
    if (!in_scope(select, Scope::Default)) return;
    pop_until(select);
    return;
  }
  if (tag == p) {
    // An end tag without an open p makes an empty p element, so a lone "</p>" is not lost. After
    // this line close_p has one to close in either case.
    if (!in_scope(p, Scope::Button)) insert_html_element(p);
    close_p();
    return;
  }
  if (tag == li) {
    // The ListItem scope ends at a list, so an end tag in a nested list does not close an item of
    // the outer one. dd and dt do without that limit.
    if (!in_scope(li, Scope::ListItem)) return;
    generate_implied_end_tags(li);
    pop_until(li);
    return;
  }
  if (tag == dd || tag == dt) {
    if (!in_scope(tag, Scope::Default)) return;
    generate_implied_end_tags(tag);
    pop_until(tag);
    return;
  }
  if (kHeadings.contains(tag)) {
    // The levels need not match: "<h1>a</h2>" closes the h1. What counts is that some heading is
    // in scope, and pop_until_heading stops at whichever comes first.
    if (!heading_in_scope()) return;
    generate_implied_end_tags();
    pop_until_heading();
    return;
  }
  if (tag == a || tag == nobr || kFormatting.contains(tag)) {
    // A false result means that adoption_agency has left the tag to the ordinary rule, so it is
    // handled like the end tag of an element that does no formatting.
    if (!adoption_agency(tag)) in_body_any_other_end_tag(tag);
    return;
  }
  if (tag == applet || tag == marquee || tag == object) {
    if (!in_scope(tag, Scope::Default)) return;
    generate_implied_end_tags();
    pop_until(tag);
    clear_formatting_to_last_marker();
    return;
  }
  if (tag == br) {
    // "</br>" acts as "<br>". The token is rewritten without attributes, and tag_ still names br,
    // so in_body_start_tag takes its branch for elements without content.
    t.type = TokenType::StartTag;
    t.attributes = {};
    t.self_closing = false;
    return in_body_start_tag(t);
  }
  in_body_any_other_end_tag(tag);
}

// ---------------------------------------------------------------------------

void TreeBuilder::text(Token& t) {
  switch (t.type) {
    case TokenType::Characters:
      return insert_characters(t.text);
    case TokenType::NullCharacter:
      return insert_characters(kReplacement);
    case TokenType::EndOfFile:
      // The input ended inside the element. It is closed as if its end tag had come, and the end
      // of file is handled again in the earlier mode, which may have more to close.
      pop();
      set_mode(original_mode_);
      return reprocess();
    case TokenType::EndTag:
      // The name is not compared. In the states that lead here, the tokenizer reports an end tag
      // only when it matches the name given to set_last_start_tag, and other tags arrive as text.
      pop();
      return set_mode(original_mode_);
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Tables.

void TreeBuilder::in_table_anything_else(Token& t) {
  // While the flag is set, content that may not stand directly in a table is inserted before the
  // table instead. It has to be cleared right after the token, or later content in proper places
  // would be moved too.
  foster_parenting_ = true;
  in_body(t);
  foster_parenting_ = false;
}

void TreeBuilder::in_table(Token& t) {
  if (is_chars(t)) {
    const OpenElement& c = current();
    if (c.ns == ns_html && (c.local == table || c.local == tbody || c.local == template_ ||
                            c.local == tfoot || c.local == thead || c.local == tr)) {
      pending_table_text_.clear();
      pending_has_non_space_ = false;
      // mode_ need not be InTable: in_table_body and in_row fall back on this method. Saving the
      // actual mode takes the parser back to, say, InRow once the text is done.
      original_mode_ = mode_;
      set_mode(InsertionMode::InTableText);
      return reprocess();
    }
    return in_table_anything_else(t);
  }
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (t.type == TokenType::Doctype) return;
  if (t.type == TokenType::EndOfFile) return in_body(t);
  const Atom tag = tag_;
  if (is_start(t)) {
    if (tag == caption) {
      // Elements left open inside the table are popped down to the table itself, so that the
      // caption becomes its child. template and html are named as well because a fragment or a
      // template may have no table element on the stack.
      clear_stack_back_to({table, template_, html});
      push_marker();
      insert_html_element(t, caption);
      return set_mode(InsertionMode::InCaption);
    }
    if (tag == colgroup) {
      clear_stack_back_to({table, template_, html});
      insert_html_element(t, colgroup);
      return set_mode(InsertionMode::InColumnGroup);
    }
    if (tag == col) {
      clear_stack_back_to({table, template_, html});
      // A missing parent is supplied and the token is handled again, one level at a time.
      // "<table><td>" adds a tbody here, then in_table_body adds a tr, and in_row inserts the td
      // itself.
      insert_html_element(colgroup);
      set_mode(InsertionMode::InColumnGroup);
      return reprocess();
    }
    if (tag == tbody || tag == tfoot || tag == thead) {
      clear_stack_back_to({table, template_, html});
      insert_html_element(t, tag);
      return set_mode(InsertionMode::InTableBody);
    }
    if (tag == td || tag == th || tag == tr) {
      clear_stack_back_to({table, template_, html});
      insert_html_element(tbody);
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
    if (tag == table) {
      if (!in_scope(table, Scope::Table)) return;
      // A table start tag directly inside a table ends the open one, so "<table><table>" gives two
      // tables next to each other. A table within a cell does not come this way, as in_cell passes
      // it to in_body.
      pop_until(table);
      reset_insertion_mode();
      return reprocess();
    }
    if (tag == style || tag == script || tag == template_) return in_head(t);
    if (tag == input && is_hidden_input(t)) {
      // A hidden input may stay where it is in the table. One of another type falls through to the
      // end of the method and is moved out in front of the table.
      insert_html_element(t, input);
      pop();
      return;
    }
    if (tag == form) {
      if (open_count(template_) != 0 || form_) return;
      // The form is popped at once and holds no rows, but form_ goes on naming it. A further form
      // tag is ignored for as long as it is set.
      form_ = insert_html_element(t, form);
      pop();
      return;
    }
  } else {
    // Characters, comments, doctypes and the end of file have returned above, so this can only be
    // an end tag.
    if (tag == table) {
      if (!in_scope(table, Scope::Table)) return;
      pop_until(table);
      return reset_insertion_mode();
    }
    if (tag == body || tag == caption || tag == col || tag == colgroup || tag == html ||
        tag == tbody || tag == td || tag == tfoot || tag == th || tag == thead || tag == tr)
      return;
    if (tag == template_) return in_head(t);
  }
  in_table_anything_else(t);
}

void TreeBuilder::in_table_text(Token& t) {
  if (t.type == TokenType::NullCharacter) return;
  if (t.type == TokenType::Characters) {
    // Text is gathered over several tokens because where it goes depends on the whole run. A
    // single visible character moves the whitespace before it as well.
    pending_table_text_.append(t.text);
    if (!pending_has_non_space_ && has_non_space(t.text)) pending_has_non_space_ = true;
    return;
  }
  // The first other token ends the run. The text is empty here if the run held just null
  // characters.
  if (!pending_table_text_.empty()) {
    if (pending_has_non_space_) {
      foster_parenting_ = true;
      // For " x" the space and the letter both end up before the table. A run of whitespace, such
      // as the indentation between rows, is inserted in place and reopens no formatting elements.
      in_body_characters(pending_table_text_);
      foster_parenting_ = false;
    } else {
      insert_characters(pending_table_text_);
    }
    pending_table_text_.clear();
  }
  // The mode is restored before the token is handled again, so that the tag is judged by the table
  // mode that the text interrupted.
  set_mode(original_mode_);
  reprocess();
}

void TreeBuilder::in_caption(Token& t) {
  const Atom tag = tag_;
  if (is_end(t) && tag == caption) {
    if (!in_scope(caption, Scope::Table)) return;
    generate_implied_end_tags();
    pop_until(caption);
    clear_formatting_to_last_marker();
    return set_mode(InsertionMode::InTable);
  }
  // These tags mean that the caption was left unclosed. It is ended exactly as by its own end tag,
  // and the token then goes to in_table. If no caption is in scope the token is ignored.
  if ((is_start(t) && (tag == caption || tag == col || tag == colgroup || tag == tbody ||
                       tag == td || tag == tfoot || tag == th || tag == thead || tag == tr)) ||
      (is_end(t) && tag == table)) {
    if (!in_scope(caption, Scope::Table)) return;
    generate_implied_end_tags();
    pop_until(caption);
    clear_formatting_to_last_marker();
    set_mode(InsertionMode::InTable);
    return reprocess();
  }
  if (is_end(t) && (tag == body || tag == col || tag == colgroup || tag == html ||
                    tag == tbody || tag == td || tag == tfoot || tag == th || tag == thead ||
                    tag == tr))
    return;
  in_body(t);
}

void TreeBuilder::in_column_group(Token& t) {
  const std::string_view space = take_leading_space(t);
  if (!space.empty()) insert_characters(space);
  if (chars_empty(t) || t.type == TokenType::Doctype) return;
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  const Atom tag = tag_;
  if (is_start(t)) {
    if (tag == html) return in_body(t);
    if (tag == col) {
      insert_html_element(t, col);
      pop();
      return;
    }
    if (tag == template_) return in_head(t);
  } else if (is_end(t)) {
    if (tag == colgroup) {
      if (!current_is(colgroup)) return;
      pop();
      return set_mode(InsertionMode::InTable);
    }
    if (tag == col) return;
    if (tag == template_) return in_head(t);
  } else if (t.type == TokenType::EndOfFile) {
    return in_body(t);
  }
  // The column group may be missing from the top of the stack, for example within a template, and
  // then there is nothing to close. With " a b" the first space was inserted above, the second is
  // inserted here and the letters are dropped.
  if (!current_is(colgroup)) {
    // Each character is handled on its own: whitespace after the first other
    // character is still inserted.
    if (t.type == TokenType::Characters) {
      const std::string spaces = keep_spaces(t.text);
      if (!spaces.empty()) insert_characters(spaces);
    }
    return;
  }
  pop();
  set_mode(InsertionMode::InTable);
  reprocess();
}

void TreeBuilder::in_table_body(Token& t) {
  const Atom tag = tag_;
  if (is_start(t)) {
    if (tag == tr) {
      // Leaves a row group on top of the stack to take the row. In a template that starts with a
      // tr there is none, and the row goes directly into the template.
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      insert_html_element(t, tr);
      return set_mode(InsertionMode::InRow);
    }
    if (tag == th || tag == td) {
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      insert_html_element(tr);
      set_mode(InsertionMode::InRow);
      return reprocess();
    }
    if (tag == caption || tag == col || tag == colgroup || tag == tbody || tag == tfoot ||
        tag == thead) {
      // At least one row group has to be open in this table, or the pop below would remove
      // something else. The end of the table is handled with the same test.
      if (!in_scope(tbody, Scope::Table) && !in_scope(thead, Scope::Table) &&
          !in_scope(tfoot, Scope::Table))
        return;
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      // After the stack has been cleared, the current node is the row group, so one pop closes it.
      // The token is then left to in_table.
      pop();
      set_mode(InsertionMode::InTable);
      return reprocess();
    }
  } else if (is_end(t)) {
    if (tag == tbody || tag == tfoot || tag == thead) {
      if (!in_scope(tag, Scope::Table)) return;
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      pop();
      return set_mode(InsertionMode::InTable);
    }
    if (tag == table) {
      if (!in_scope(tbody, Scope::Table) && !in_scope(thead, Scope::Table) &&
          !in_scope(tfoot, Scope::Table))
        return;
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      pop();
      set_mode(InsertionMode::InTable);
      return reprocess();
    }
    if (tag == body || tag == caption || tag == col || tag == colgroup || tag == html ||
        tag == td || tag == th || tag == tr)
      return;
  }
  in_table(t);
}

void TreeBuilder::in_row(Token& t) {
  const Atom tag = tag_;
  if (is_start(t)) {
    if (tag == th || tag == td) {
      clear_stack_back_to({tr, template_, html});
      insert_html_element(t, tag);
      set_mode(InsertionMode::InCell);
      // Keeps formatting inside the cell: with "<td><b>a<td>b" the b is not reopened in the second
      // cell. The end tag in in_cell clears the list back to this marker.
      return push_marker();
    }
    if (tag == caption || tag == col || tag == colgroup || tag == tbody || tag == tfoot ||
        tag == thead || tag == tr) {
      if (!in_scope(tr, Scope::Table)) return;
      clear_stack_back_to({tr, template_, html});
      pop();
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
  } else if (is_end(t)) {
    if (tag == tr) {
      if (!in_scope(tr, Scope::Table)) return;
      clear_stack_back_to({tr, template_, html});
      pop();
      return set_mode(InsertionMode::InTableBody);
    }
    if (tag == table) {
      if (!in_scope(tr, Scope::Table)) return;
      clear_stack_back_to({tr, template_, html});
      pop();
      // Closes one level and passes the token on: "</table>" in a row ends the tr here, the row
      // group in in_table_body, and the table in in_table.
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
    if (tag == tbody || tag == tfoot || tag == thead) {
      // Two conditions: the named section has to be open, and there has to be a row to close. A
      // "</tfoot>" inside a tbody fails the first and leaves the row open.
      if (!in_scope(tag, Scope::Table)) return;
      if (!in_scope(tr, Scope::Table)) return;
      clear_stack_back_to({tr, template_, html});
      pop();
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
    if (tag == body || tag == caption || tag == col || tag == colgroup || tag == html ||
        tag == td || tag == th)
      return;
  }
  in_table(t);
}

void TreeBuilder::in_cell(Token& t) {
  const Atom tag = tag_;
  if (is_end(t)) {
    if (tag == td || tag == th) {
      if (!in_scope(tag, Scope::Table)) return;
      generate_implied_end_tags();
      pop_until(tag);
      clear_formatting_to_last_marker();
      return set_mode(InsertionMode::InRow);
    }
    if (tag == body || tag == caption || tag == col || tag == colgroup || tag == html) return;
    if (tag == table || tag == tbody || tag == tfoot || tag == thead || tag == tr) {
      // The end tag has to match something open in this table before the cell is closed for it.
      // Otherwise a stray "</tfoot>" would cut the cell short.
      if (!in_scope(tag, Scope::Table)) return;
      close_cell();
      return reprocess();
    }
  } else if (is_start(t) && (tag == caption || tag == col || tag == colgroup || tag == tbody ||
                             tag == td || tag == tfoot || tag == th || tag == thead ||
                             tag == tr)) {
    if (!in_scope(td, Scope::Table) && !in_scope(th, Scope::Table)) return;
    close_cell();
    return reprocess();
  }
  in_body(t);
}

// ---------------------------------------------------------------------------
// Template.

void TreeBuilder::in_template_eof() {
  // Each pass closes one template and handles the end of file again, so two nested templates take
  // two passes. Once none is open parsing stops, even if template_modes_ still has an entry.
  if (open_count(template_) == 0) return stop_parsing();
  pop_until(template_);
  clear_formatting_to_last_marker();
  template_modes_.pop_back();
  reset_insertion_mode();
  reprocess();
}

void TreeBuilder::in_template(Token& t) {
  switch (t.type) {
    case TokenType::Characters:
    case TokenType::NullCharacter:
    case TokenType::Comment:
    case TokenType::Doctype:
      return in_body(t);
    case TokenType::EndOfFile:
      return in_template_eof();
    case TokenType::EndTag:
      // Other end tags are ignored, as they can't close anything that was opened outside the
      // template.
      if (tag_ == template_) return in_head(t);
      return;
    case TokenType::StartTag:
      break;
  }
  const Atom tag = tag_;
  if (kInHeadStartTags.contains(tag)) return in_head(t);
  // The first tag that is not meant for in_head decides what kind of content the template has. A
  // tr selects InTableBody, so that the row is accepted without a table around it; a div keeps
  // InBody.
  InsertionMode next = InsertionMode::InBody;
  if (tag == caption || tag == colgroup || tag == tbody || tag == tfoot || tag == thead) {
    next = InsertionMode::InTable;
  } else if (tag == col) {
    next = InsertionMode::InColumnGroup;
  } else if (tag == tr) {
    next = InsertionMode::InTableBody;
  } else if (tag == td || tag == th) {
    next = InsertionMode::InRow;
  }
  // Replaces the template's entry instead of adding one, so that there is still a single entry to
  // pop when it closes. reset_insertion_mode finds the chosen mode here after a nested element has
  // ended.
  template_modes_.back() = next;
  set_mode(next);
  reprocess();
}

// ---------------------------------------------------------------------------
// After body and framesets.

void TreeBuilder::after_body(Token& t) {
  if (t.type == TokenType::Characters) {
    const std::string_view space = take_leading_space(t);
    // Whitespace after </body> goes into the body, which is still on the stack. A comment is
    // treated differently and is added to the html element, open_[0].
    if (!space.empty()) in_body_characters(space);
    if (t.text.empty()) return;
  }
  if (t.type == TokenType::Comment) return insert_comment_in(open_[0].id, t.text);
  if (t.type == TokenType::Doctype) return;
  if (is_start(t) && tag_ == html) return in_body(t);
  if (is_end(t) && tag_ == html) {
    // When parsing a fragment there is no document end to move on to, so the tag is ignored and
    // the mode stays.
    if (context_) return;
    return set_mode(InsertionMode::AfterAfterBody);
  }
  if (t.type == TokenType::EndOfFile) return stop_parsing();
  // Anything else is content after the body's end tag. The body is still open, so going back to
  // InBody carries on where it left off.
  set_mode(InsertionMode::InBody);
  reprocess();
}

void TreeBuilder::in_frameset(Token& t) {
  switch (t.type) {
    case TokenType::Characters: {
      // Picks the whitespace out of the whole run, not just from its start: "a b" inserts one
      // space.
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
        pop();
        return;
      }
      if (tag_ == noframes) return in_head(t);
      return;
    case TokenType::EndTag:
      if (tag_ == frameset) {
        // The root is never popped. This happens in a fragment whose stack holds nothing but the
        // root.
        if (open_.size() == 1) return;
        pop();
        // The mode changes when the outermost frameset ends. After the end of a nested one the
        // current node is still a frameset, and further frames can follow.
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
      // Nothing is popped. The mode change only affects what may follow, such as a comment, which
      // then goes to the document instead of the current node.
      if (tag_ == html) set_mode(InsertionMode::AfterAfterFrameset);
      return;
  }
}

void TreeBuilder::after_after_body(Token& t) {
  // By now the html element has ended too, so the comment becomes a child of the document, after
  // the root.
  if (t.type == TokenType::Comment) return insert_comment_in(sink_.get_document(), t.text);
  if (t.type == TokenType::Characters) {
    const std::string_view space = take_leading_space(t);
    if (!space.empty()) in_body_characters(space);
    if (t.text.empty()) return;
  }
  if (t.type == TokenType::Doctype || (is_start(t) && tag_ == html)) return in_body(t);
  if (t.type == TokenType::EndOfFile) return stop_parsing();
  set_mode(InsertionMode::InBody);
  reprocess();
}

void TreeBuilder::after_after_frameset(Token& t) {
  switch (t.type) {
    case TokenType::Comment:
      return insert_comment_in(sink_.get_document(), t.text);
    case TokenType::Characters: {
      const std::string spaces = keep_spaces(t.text);
      // Unlike the two modes before it, this one uses the body's rule for text, which also reopens
      // formatting elements.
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
    // End tags and null characters are left, and both are ignored.
    default:
      return;
  }
}

}  // namespace morvane::html
