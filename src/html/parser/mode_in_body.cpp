// The in body insertion mode: characters, end tags and the end of the file.
// Start tags are in mode_in_body_start_tag.cpp.

#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

// Formatting elements are reopened first so that the text lands inside them. Text made only of
// spaces leaves frameset_ok_ set, so a later frameset tag can still replace the body.
void TreeBuilder::in_body_characters(std::string_view text) {
  reconstruct_formatting();
  insert_characters(text);
  if (frameset_ok_ && has_non_space(text)) frameset_ok_ = false;
}

void TreeBuilder::in_body(Token& t) {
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
  if (!template_modes_.empty()) return in_template_eof();
  stop_parsing();
}

void TreeBuilder::in_body_any_other_end_tag(Atom local) {
  // No open HTML element of that name: the walk would end at a special
  // element and ignore the token.
  if (open_count(local) == 0) return;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const OpenElement& node = open_[i];
    if (node.ns == ns_html && node.local == local) {
      // The name is passed so that the matched element is not itself closed as implied. The loop
      // then pops down to and including index i: with html, body, span, i open, an end tag for
      // span matches at index 2 and leaves two entries.
      generate_implied_end_tags(local);
      while (open_.size() > i) pop();
      return;
    }
    // A special element is a barrier: an end tag for span inside a div cannot close a span opened
    // outside that div.
    if (is_special(node)) return;
  }
}

void TreeBuilder::in_body_end_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == template_) return in_head(t);
  if (tag == body || tag == html) {
    if (!in_scope(body, Scope::Default)) return;
    // Only the mode changes here; body and html stay on the stack.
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
      const OptionalNodeId node = form_;
      // Cleared before the scope check, so even an ignored end tag lets the next form start tag
      // through.
      form_ = {};
      if (!node || !node_in_scope(*node, Scope::Default)) return;
      generate_implied_end_tags();
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].id == *node) {
          // Only the form entry is taken out; elements opened above it stay open.
          remove_from_stack(i);
          break;
        }
      }
      return;
    }
    // Inside a template the start tag never sets form_, so the form is found by name instead.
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
    // With no p to close, one is inserted and closed at once, leaving an empty p element.
    if (!in_scope(p, Scope::Button)) insert_html_element(p);
    close_p();
    return;
  }
  if (tag == li) {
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
    if (!heading_in_scope()) return;
    generate_implied_end_tags();
    // Heading levels need not match: an end tag for h2 closes an open h3.
    pop_until_heading();
    return;
  }
  if (tag == a || tag == nobr || kFormatting.contains(tag)) {
    if (!adoption_agency(tag)) in_body_any_other_end_tag(tag);
    return;
  }
  if (tag == applet || tag == marquee || tag == object) {
    if (!in_scope(tag, Scope::Default)) return;
    generate_implied_end_tags();
    pop_until(tag);
    // Drops the formatting entries added since the start tag pushed its marker.
    clear_formatting_to_last_marker();
    return;
  }
  if (tag == br) {
    // The token becomes a plain br start tag without attributes; tag_ still holds br, which the
    // start tag functions dispatch on.
    t.type = TokenType::StartTag;
    t.attributes = {};
    t.self_closing = false;
    return in_body_start_tag(t);
  }
  in_body_any_other_end_tag(tag);
}

}  // namespace morvane::html
