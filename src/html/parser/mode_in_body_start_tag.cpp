// Start tags in the in body insertion mode, one function per group of tags
// in the standard's order. Each group function returns whether the tag was
// one of its own; the first group that takes the tag handles it.

#include <string>

#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

void TreeBuilder::in_body_start_tag(Token& t) {
  if (in_body_document_start_tag(t) || in_body_block_start_tag(t) || in_body_list_item_start_tag(t) ||
      in_body_formatting_start_tag(t) || in_body_void_start_tag(t) || in_body_raw_text_start_tag(t) ||
      in_body_select_start_tag(t) || in_body_ruby_or_foreign_start_tag(t))
    return;
  if (kTableStructure.contains(tag_)) return;
  // Any other start tag.
  reconstruct_formatting();
  insert_html_element(t, tag_);
}

// html, the tags in head handles, body and frameset.
bool TreeBuilder::in_body_document_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == html) {
    if (open_count(template_) == 0) sink_.add_attrs_if_missing(open_[0].id, take_attributes(t, ns_html));
    return true;
  }
  if (kInHeadStartTags.contains(tag)) {
    in_head(t);
    return true;
  }
  if (tag == body) {
    if (open_.size() < 2 || !(open_[1].ns == ns_html && open_[1].local == body) ||
        open_count(template_) != 0)
      return true;
    frameset_ok_ = false;
    sink_.add_attrs_if_missing(open_[1].id, take_attributes(t, ns_html));
    return true;
  }
  if (tag == frameset) {
    if (open_.size() < 2 || !(open_[1].ns == ns_html && open_[1].local == body)) return true;
    if (!frameset_ok_) return true;
    sink_.remove_from_parent(open_[1].id);
    while (open_.size() > 1) pop();
    insert_html_element(t, frameset);
    set_mode(InsertionMode::InFrameset);
    return true;
  }
  return false;
}

// Block containers, headings, pre and listing, form, plaintext, button:
// each closes an open p element in button scope first (button excepted).
bool TreeBuilder::in_body_block_start_tag(Token& t) {
  const Atom tag = tag_;
  if (kBlockStartTags.contains(tag)) {
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, tag);
    return true;
  }
  if (kHeadings.contains(tag)) {
    if (in_scope(p, Scope::Button)) close_p();
    if (current().ns == ns_html && kHeadings.contains(current().local)) pop();
    insert_html_element(t, tag);
    return true;
  }
  if (tag == pre || tag == listing) {
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, tag);
    skip_newline_ = true;
    frameset_ok_ = false;
    return true;
  }
  if (tag == form) {
    const bool in_template = open_count(template_) != 0;
    if (form_ && !in_template) return true;
    if (in_scope(p, Scope::Button)) close_p();
    const NodeId f = insert_html_element(t, form);
    if (!in_template) form_ = f;
    return true;
  }
  if (tag == plaintext) {
    if (in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, plaintext);
    tokenizer_.set_state(TokenizerState::PlainText);
    return true;
  }
  if (tag == button) {
    if (in_scope(button, Scope::Default)) {
      generate_implied_end_tags();
      pop_until(button);
    }
    reconstruct_formatting();
    insert_html_element(t, button);
    frameset_ok_ = false;
    return true;
  }
  return false;
}

// li, dd and dt: an open item of the same kind is closed first.
bool TreeBuilder::in_body_list_item_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag != li && tag != dd && tag != dt) return false;
  frameset_ok_ = false;
  // Without an open li (dd, dt) the walk below can only end at a special
  // element, so it is skipped.
  const bool any = tag == li ? open_count(li) != 0 : open_count(dd) + open_count(dt) != 0;
  for (std::size_t i = open_.size(); any && i-- > 0;) {
    const OpenElement& node = open_[i];
    if (node.ns == ns_html) {
      const bool match = tag == li ? node.local == li : (node.local == dd || node.local == dt);
      if (match) {
        const Atom name = node.local;
        generate_implied_end_tags(name);
        pop_until(name);
        break;
      }
      if (is_special(node) && node.local != address && node.local != div && node.local != p) break;
    } else if (is_special(node)) {
      break;
    }
  }
  if (in_scope(p, Scope::Button)) close_p();
  insert_html_element(t, tag);
  return true;
}

// a, the other formatting elements, nobr, and the elements that put a
// marker on the list of active formatting elements.
bool TreeBuilder::in_body_formatting_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == a) {
    for (std::size_t i = formatting_.size(); i-- > 0;) {
      const Formatting& f = formatting_[i];
      if (!f.id) break;
      if (f.local == a) {
        const NodeId old = *f.id;
        if (!adoption_agency(a)) in_body_any_other_end_tag(a);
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
    push_formatting(insert_html_element(t, a), a);
    return true;
  }
  if (kFormatting.contains(tag)) {
    reconstruct_formatting();
    push_formatting(insert_html_element(t, tag), tag);
    return true;
  }
  if (tag == nobr) {
    reconstruct_formatting();
    if (in_scope(nobr, Scope::Default)) {
      if (!adoption_agency(nobr)) in_body_any_other_end_tag(nobr);
      reconstruct_formatting();
    }
    push_formatting(insert_html_element(t, nobr), nobr);
    return true;
  }
  if (tag == applet || tag == marquee || tag == object) {
    reconstruct_formatting();
    insert_html_element(t, tag);
    push_marker();
    frameset_ok_ = false;
    return true;
  }
  return false;
}

// table, and the elements that are popped as soon as they are inserted:
// area, br, embed, img, keygen, wbr, input, param, source, track, hr (and
// image, which is img by another name).
bool TreeBuilder::in_body_void_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == table) {
    if (quirks_mode_ != QuirksMode::Quirks && in_scope(p, Scope::Button)) close_p();
    insert_html_element(t, table);
    frameset_ok_ = false;
    set_mode(InsertionMode::InTable);
    return true;
  }
  if (tag == area || tag == br || tag == embed || tag == img || tag == keygen || tag == wbr) {
    reconstruct_formatting();
    insert_html_element(t, tag);
    pop();
    frameset_ok_ = false;
    return true;
  }
  if (tag == input) {
    if (context_is_select()) return true;
    if (in_scope(select, Scope::Default)) pop_until(select);
    reconstruct_formatting();
    const bool hidden = is_hidden_input(t);
    insert_html_element(t, input);
    pop();
    if (!hidden) frameset_ok_ = false;
    return true;
  }
  if (tag == param || tag == source || tag == track) {
    insert_html_element(t, tag);
    pop();
    return true;
  }
  if (tag == hr) {
    if (in_scope(p, Scope::Button)) close_p();
    if (in_scope(select, Scope::Default)) generate_implied_end_tags();
    insert_html_element(t, hr);
    pop();
    frameset_ok_ = false;
    return true;
  }
  if (tag == image) {
    tag_ = img;
    reprocess();
    return true;
  }
  return false;
}

// The elements whose content the tokenizer reads as RCDATA or raw text:
// textarea, xmp, iframe, noembed, noscript.
bool TreeBuilder::in_body_raw_text_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == textarea) {
    insert_html_element(t, textarea);
    skip_newline_ = true;
    tokenizer_.set_state(TokenizerState::RcData);
    tokenizer_.set_last_start_tag(t.tag_name);
    original_mode_ = mode_;
    frameset_ok_ = false;
    set_mode(InsertionMode::Text);
    return true;
  }
  if (tag == xmp) {
    if (in_scope(p, Scope::Button)) close_p();
    reconstruct_formatting();
    frameset_ok_ = false;
    parse_generic_text(t, TokenizerState::RawText);
    return true;
  }
  if (tag == iframe) {
    frameset_ok_ = false;
    parse_generic_text(t, TokenizerState::RawText);
    return true;
  }
  if (tag == noembed || tag == noscript) {
    parse_generic_text(t, TokenizerState::RawText);
    return true;
  }
  return false;
}

// select, option, optgroup. A select holds ordinary content; a nested select
// start tag closes the open one instead of nesting.
bool TreeBuilder::in_body_select_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == select) {
    if (context_is_select()) return true;
    if (in_scope(select, Scope::Default)) {
      pop_until(select);
      return true;
    }
    reconstruct_formatting();
    insert_html_element(t, select);
    frameset_ok_ = false;
    return true;
  }
  if (tag == option) {
    if (in_scope(select, Scope::Default)) {
      generate_implied_end_tags(optgroup);
    } else if (current_is(option)) {
      pop();
    }
    reconstruct_formatting();
    insert_html_element(t, option);
    return true;
  }
  if (tag == optgroup) {
    if (in_scope(select, Scope::Default)) {
      generate_implied_end_tags();
    } else if (current_is(option)) {
      pop();
    }
    reconstruct_formatting();
    insert_html_element(t, optgroup);
    return true;
  }
  return false;
}

// Ruby annotations (rb, rtc, rp, rt), and math and svg, which start foreign
// content.
bool TreeBuilder::in_body_ruby_or_foreign_start_tag(Token& t) {
  const Atom tag = tag_;
  if (tag == rb || tag == rtc) {
    if (in_scope(ruby, Scope::Default)) generate_implied_end_tags();
    insert_html_element(t, tag);
    return true;
  }
  if (tag == rp || tag == rt) {
    if (in_scope(ruby, Scope::Default)) generate_implied_end_tags(rtc);
    insert_html_element(t, tag);
    return true;
  }
  if (tag == math || tag == svg) {
    reconstruct_formatting();
    insert_foreign_element(t, tag == math ? ns_mathml : ns_svg, tag);
    if (t.self_closing) pop();
    return true;
  }
  return false;
}

}  // namespace morvane::html
