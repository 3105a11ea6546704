/*
 * Builds a DOM tree from tokenizer tokens by the HTML standard's tree construction rules. run()
 * pulls one token at a time, and process() sends it either to the handler of the current insertion
 * mode or to foreign_content() for SVG and MathML. The handlers work on two shared lists, the
 * stack of open elements and the list of active formatting elements. Per-node flags and per-name
 * counts mirror these lists, so every change to a list must update them too. Nodes are created and
 * placed through the sink, and an element is pushed on the stack once it has been inserted.
 */
#include "html/parser/tree_builder.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/utf8.h"
#include "html/parser/insertion_mode_support.h"
#include "html/parser/tag_sets.h"

namespace morvane::html {

using namespace atoms;

namespace {

// Elements that generate_implied_end_tags closes without an end tag of their own.
constexpr AtomSet kImpliedEndTags = {dd, dt, li, optgroup, option, p, rb, rp, rt, rtc};
// The wider set adds the table parts and caption, which the ordinary set must leave open because
// closing them also involves a mode change.
constexpr AtomSet kImpliedEndTagsThorough = {caption, colgroup, dd, dt, li, optgroup, option,
                                             p, rb, rp, rt, rtc, tbody, td, tfoot, th, thead,
                                             tr};
// HTML elements that stop a default scope search. List item and button scope add to this set,
// while table scope does not use it.
constexpr AtomSet kDefaultScopeHtml = {applet, caption, html, table, td, th, marquee, object,
                                       select, template_};
constexpr AtomSet kMathmlTextIntegration = {mi, mo, mn, ms, mtext};
constexpr AtomSet kSvgHtmlIntegration = {foreignObject, desc, title};

// HTML elements of the standard's special category. The adoption agency takes the first of them
// above the formatting element as its furthest block.
constexpr AtomSet kSpecialHtml = {
    address, applet, area, article, aside, base, basefont, bgsound, blockquote, body, br,
    button, caption, center, col, colgroup, dd, details, dir, div, dl, dt, embed, fieldset,
    figcaption, figure, footer, form, frame, frameset, h1, h2, h3, h4, h5, h6, head, header,
    hgroup, hr, html, iframe, img, input, keygen, li, link, listing, main, marquee, menu, meta,
    nav, noembed, noframes, noscript, object, ol, p, param, plaintext, pre, script, search,
    section, select, source, style, summary, table, tbody, td, template_, textarea, tfoot, th,
    thead, title, tr, track, ul, wbr, xmp};

}  // namespace

// For SVG and MathML the special elements are the same ones that bound the default scope, so that
// test is reused.
bool TreeBuilder::is_special(const OpenElement& e) {
  return e.ns == ns_html ? kSpecialHtml.contains(e.local) : is_scope_boundary(e, Scope::Default);
}

TreeBuilder::TreeBuilder(DocumentSink& sink, Tokenizer& tokenizer)
    : sink_(sink), tokenizer_(tokenizer) {
  // Capacity only: deeper nesting still grows the vector, so a reference into it must not be used
  // after a push.
  open_.reserve(64);
  formatting_.reserve(16);
}

// ---------------------------------------------------------------------------
// Driving the tokenizer.

void TreeBuilder::start_fragment(NodeId context) {
  // A copy: creating the root element below may grow the node arena.
  const QualifiedName name = sink_.elem_name(context);
  // The context element is never pushed on the stack. context_entry_ stands in for the root entry
  // when reset_insertion_mode reaches the bottom.
  context_ = context;
  context_entry_ = OpenElement{context, name.ns, name.local};
  // Only an HTML context changes the tokenizer state; an SVG title or script starts in the data
  // state like other foreign elements.
  if (name.ns == ns_html) {
    const Atom l = name.local;
    if (l == title || l == textarea) {
      tokenizer_.set_state(TokenizerState::RcData);
    } else if (l == style || l == xmp || l == iframe || l == noembed || l == noframes ||
               l == noscript) {
      tokenizer_.set_state(TokenizerState::RawText);
    } else if (l == script) {
      tokenizer_.set_state(TokenizerState::ScriptData);
    } else if (l == plaintext) {
      tokenizer_.set_state(TokenizerState::PlainText);
    }
  }
  const NodeId root = sink_.create_element(QualifiedName{empty, ns_html, html}, {});
  sink_.append(sink_.get_document(), root);
  push(root, ns_html, html);
  // Must come before reset_insertion_mode, which reads the top of template_modes_ when it meets
  // the template context.
  if (name.ns == ns_html && name.local == template_) template_modes_.push_back(InsertionMode::InTemplate);
  reset_insertion_mode();
}

void TreeBuilder::run() {
  while (!stopped_) {
    // Settled before each token is pulled, because the previous token may have changed the
    // adjusted current node. The tokenizer is told only when the value differs from the last one
    // sent.
    if (const bool cdata_allowed = !open_.empty() && adjusted_current().ns != ns_html;
        cdata_allowed != cdata_allowed_) {
      cdata_allowed_ = cdata_allowed;
      tokenizer_.set_cdata_allowed(cdata_allowed);
    }
    Token& t = tokenizer_.next_token();
    // tag_ is refreshed for tags only, so for other tokens it still holds the name of an earlier
    // tag. Check the token type before reading it.
    if (t.type == TokenType::StartTag || t.type == TokenType::EndTag) tag_ = intern(t.tag_name);
    // Lasts for exactly one token: the flag is cleared even if that token is not text. For example
    // "\nab" becomes "ab", and a lone "\n" is dropped without reaching a handler.
    if (skip_newline_) {
      skip_newline_ = false;
      if (t.type == TokenType::Characters && t.text.front() == '\n') {
        t.text.remove_prefix(1);
        if (t.text.empty()) continue;
      }
    }
    const bool eof = t.type == TokenType::EndOfFile;
    // A handler that changes the mode or the stack can ask for the same token again. The dispatch
    // is then decided afresh, since the adjusted current node may be another one by now.
    do {
      reprocess_ = false;
      // Bypasses process() for one round. In a fragment with a foreign context, popping can end at
      // the html root while the adjusted current node is still foreign, and process() would send
      // the token back to foreign_content without end.
      if (reprocess_html_) {
        reprocess_html_ = false;
        process_in(mode_, t);
      } else {
        process(t);
      }
    } while (reprocess_ && !stopped_);
    // Done after the loop, so the handlers see the end of file while the stack still stands.
    if (eof) stop_parsing();
  }
}

inline void TreeBuilder::process(Token& t) {
  // The usual case, an HTML adjusted current node, before the call.
  if (open_.empty() || adjusted_current().ns == ns_html || use_html_rules(t)) {
    process_in(mode_, t);
  } else {
    foreign_content(t);
  }
}

// True when the token follows the insertion mode although the adjusted current node may be
// foreign, as at the integration points where HTML may sit inside SVG or MathML.
bool TreeBuilder::use_html_rules(const Token& t) const {
  if (open_.empty()) return true;
  const OpenElement& n = adjusted_current();
  if (n.ns == ns_html) return true;
  const bool start = t.type == TokenType::StartTag;
  const bool chars = t.type == TokenType::Characters || t.type == TokenType::NullCharacter;
  if (n.ns == ns_mathml) {
    if (kMathmlTextIntegration.contains(n.local)) {
      // mglyph and malignmark are MathML's own children of text elements, so they stay foreign
      // while other start tags become HTML.
      if (start && tag_ != mglyph && tag_ != malignmark) return true;
      if (chars) return true;
    }
    if (n.local == annotation_xml) {
      // An svg start tag goes to the HTML rules here even when the annotation-xml element is not
      // an integration point.
      if (start && tag_ == svg) return true;
      if ((start || chars) && sink_.is_mathml_annotation_xml_integration_point(n.id)) return true;
    }
  } else if (n.ns == ns_svg && kSvgHtmlIntegration.contains(n.local) && (start || chars)) {
    return true;
  }
  // End of file goes to the insertion mode whatever element is open.
  return t.type == TokenType::EndOfFile;
}

// The mode is a parameter rather than read from mode_, so a token can be run through the rules of
// a given mode without switching to it.
void TreeBuilder::process_in(InsertionMode mode, Token& t) {
  switch (mode) {
    case InsertionMode::Initial: return initial(t);
    case InsertionMode::BeforeHtml: return before_html(t);
    case InsertionMode::BeforeHead: return before_head(t);
    case InsertionMode::InHead: return in_head(t);
    // With scripting on, noscript in head is raw text; the mode is never entered.
    case InsertionMode::InHeadNoscript: return in_head(t);
    case InsertionMode::AfterHead: return after_head(t);
    case InsertionMode::InBody: return in_body(t);
    case InsertionMode::Text: return text(t);
    case InsertionMode::InTable: return in_table(t);
    case InsertionMode::InTableText: return in_table_text(t);
    case InsertionMode::InCaption: return in_caption(t);
    case InsertionMode::InColumnGroup: return in_column_group(t);
    case InsertionMode::InTableBody: return in_table_body(t);
    case InsertionMode::InRow: return in_row(t);
    case InsertionMode::InCell: return in_cell(t);
    case InsertionMode::InTemplate: return in_template(t);
    case InsertionMode::AfterBody: return after_body(t);
    case InsertionMode::InFrameset: return in_frameset(t);
    case InsertionMode::AfterFrameset: return after_frameset(t);
    case InsertionMode::AfterAfterBody: return after_after_body(t);
    case InsertionMode::AfterAfterFrameset: return after_after_frameset(t);
  }
}

// Popping one by one rather than clearing the vector keeps the on-stack flags and the open counts
// right.
void TreeBuilder::stop_parsing() {
  while (!open_.empty()) pop();
  stopped_ = true;
}

// ---------------------------------------------------------------------------
// Node bookkeeping.

void TreeBuilder::grow_flags(NodeId id) { node_flags_.resize(id.value() + 64 + id.value() / 2, 0); }

// An id past the end of the vector has never had a flag set, so it reads as 0 and the vector need
// not grow for a query.
std::uint8_t TreeBuilder::flags_of(NodeId id) const {
  return id.value() < node_flags_.size() ? node_flags_[id.value()] : 0;
}

// ---------------------------------------------------------------------------
// The stack of open elements.

void TreeBuilder::push(NodeId id, Atom ns, Atom local) {
  // The entry, the flag and the count belong together: on_stack trusts the flag, and in_scope
  // trusts the count to skip its walk.
  open_.push_back(OpenElement{id, ns, local});
  flags(id) |= kOnStack;
  if (ns == ns_html) {
    // Grows with slack, so that not every new name resizes: a local id of 100 that does not fit
    // yet makes room for 164 counts.
    if (local.id >= open_counts_.size()) open_counts_.resize(local.id + 64, 0);
    ++open_counts_[local.id];
  }
}

// The stack must not be empty. The formatting list is left alone, so a popped formatting element
// stays listed and can be reopened later by reconstruct_listed_formatting.
void TreeBuilder::pop() {
  const OpenElement e = open_.back();
  open_.pop_back();
  flags(e.id) &= static_cast<std::uint8_t>(~kOnStack);
  if (e.ns == ns_html) --open_counts_[e.local.id];
}

// Pops the matching element as well. Without a match it empties the whole stack, so establish
// first that the element is open.
void TreeBuilder::pop_until(Atom local) {
  while (!open_.empty()) {
    const bool match = current().ns == ns_html && current().local == local;
    pop();
    if (match) return;
  }
}

// Stops at the nearest heading of whatever level, so the level need not match that of the tag
// being closed. Without a heading the stack is emptied.
void TreeBuilder::pop_until_heading() {
  while (!open_.empty()) {
    const bool match = current().ns == ns_html && mode_support::kHeadings.contains(current().local);
    pop();
    if (match) return;
  }
}

// Takes out an entry from the middle of the stack and leaves those above it open. Their indexes
// drop by one, so an index held by the caller must be adjusted.
void TreeBuilder::remove_from_stack(std::size_t index) {
  const OpenElement e = open_[index];
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
  flags(e.id) &= static_cast<std::uint8_t>(~kOnStack);
  if (e.ns == ns_html) --open_counts_[e.local.id];
}

bool TreeBuilder::on_stack(NodeId id) const { return (flags_of(id) & kOnStack) != 0; }

bool TreeBuilder::is_scope_boundary(const OpenElement& e, Scope scope) {
  // Table scope has its own short list: cells, captions and foreign elements do not stop it.
  if (scope == Scope::Table) return e.ns == ns_html && (e.local == html || e.local == table || e.local == template_);
  if (e.ns == ns_html) {
    if (kDefaultScopeHtml.contains(e.local)) return true;
    if (scope == Scope::ListItem) return e.local == ol || e.local == ul;
    if (scope == Scope::Button) return e.local == button;
    return false;
  }
  if (e.ns == ns_mathml) return kMathmlTextIntegration.contains(e.local) || e.local == annotation_xml;
  if (e.ns == ns_svg) return kSvgHtmlIntegration.contains(e.local);
  return false;
}

// Looks for an HTML element by name from the top down. With html, body, p, table, td open, p is
// not in default scope, because td is met first and is a boundary.
bool TreeBuilder::in_scope(Atom local, Scope scope) const {
  // No such element open: the walk could only end at a boundary.
  if (open_count(local) == 0) return false;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    // The match is tested before the boundary; otherwise an element that is itself a boundary,
    // such as table, could never be found.
    if (it->ns == ns_html && it->local == local) return true;
    if (is_scope_boundary(*it, scope)) return false;
  }
  return false;
}

// Compares identity, not name: another open element with the same name does not count as a match.
bool TreeBuilder::node_in_scope(NodeId id, Scope scope) const {
  if (!on_stack(id)) return false;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->id == id) return true;
    if (is_scope_boundary(*it, scope)) return false;
  }
  return false;
}

bool TreeBuilder::heading_in_scope() const {
  if (open_count(h1) + open_count(h2) + open_count(h3) + open_count(h4) + open_count(h5) +
          open_count(h6) ==
      0)
    return false;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->ns == ns_html && mode_support::kHeadings.contains(it->local)) return true;
    if (is_scope_boundary(*it, Scope::Default)) return false;
  }
  return false;
}

// Stops at the first element outside the set or equal to `except`. With li and then p on top and
// `except` li, p is popped and li stays.
void TreeBuilder::generate_implied_end_tags(Atom except) {
  while (!open_.empty() && current().ns == ns_html && kImpliedEndTags.contains(current().local) &&
         current().local != except)
    pop();
}

void TreeBuilder::generate_all_implied_end_tags_thoroughly() {
  while (!open_.empty() && current().ns == ns_html &&
         kImpliedEndTagsThorough.contains(current().local))
    pop();
}

// The named element itself stays open. If none of the names is on the stack everything is popped,
// so a list that includes html keeps at least the root.
void TreeBuilder::clear_stack_back_to(std::initializer_list<Atom> names) {
  while (!open_.empty()) {
    const OpenElement& c = current();
    if (c.ns == ns_html && std::find(names.begin(), names.end(), c.local) != names.end()) return;
    pop();
  }
}

// Needs an open p, which callers must have checked by scope, since pop_until would otherwise empty
// the stack.
void TreeBuilder::close_p() {
  generate_implied_end_tags(p);
  pop_until(p);
}

void TreeBuilder::close_cell() {
  generate_implied_end_tags();
  while (!open_.empty()) {
    const bool cell = current().ns == ns_html && (current().local == td || current().local == th);
    pop();
    if (cell) break;
  }
  // Drops the formatting entries made inside the cell together with its marker, so they are not
  // reopened in the next cell.
  clear_formatting_to_last_marker();
  set_mode(InsertionMode::InRow);
}

// Derives the mode from the stack alone, from the top down; the first element that decides wins.
// With html, body, table, tr open the result is InRow.
void TreeBuilder::reset_insertion_mode() {
  for (std::size_t i = open_.size(); i-- > 0;) {
    const bool last = i == 0;
    OpenElement node = open_[i];
    // When parsing a fragment the bottom entry is only the synthetic html root, so the context
    // element decides in its place.
    if (last && context_) node = context_entry_;
    if (node.ns != ns_html) {
      if (last) break;
      continue;
    }
    const Atom l = node.local;
    // A cell that is only the fragment's context is not open on the stack and could not be closed,
    // so it falls through to InBody. The head test below has the same exception.
    if ((l == td || l == th) && !last) return set_mode(InsertionMode::InCell);
    if (l == tr) return set_mode(InsertionMode::InRow);
    if (l == tbody || l == thead || l == tfoot) return set_mode(InsertionMode::InTableBody);
    if (l == caption) return set_mode(InsertionMode::InCaption);
    if (l == colgroup) return set_mode(InsertionMode::InColumnGroup);
    if (l == table) return set_mode(InsertionMode::InTable);
    if (l == template_) {
      // A template's content mode depends on what it has contained so far, which is recorded in
      // template_modes_ and not visible on the stack.
      return set_mode(template_modes_.empty() ? InsertionMode::InBody : template_modes_.back());
    }
    if (l == head && !last) return set_mode(InsertionMode::InHead);
    if (l == body) return set_mode(InsertionMode::InBody);
    if (l == frameset) return set_mode(InsertionMode::InFrameset);
    if (l == html) {
      // With html as the deciding element, a head that is already known means parsing has got past
      // it; otherwise head is still to come.
      return set_mode(head_ ? InsertionMode::AfterHead : InsertionMode::BeforeHead);
    }
    if (last) break;
  }
  set_mode(InsertionMode::InBody);
}

// ---------------------------------------------------------------------------
// The list of active formatting elements.

bool TreeBuilder::same_element(NodeId a, NodeId b) const {
  const Document& doc = sink_.document();
  const ElementData& x = *doc[a].data.element();
  const ElementData& y = *doc[b].data.element();
  if (!(x.name == y.name) || x.attribute_count() != y.attribute_count()) return false;
  const ClassValue* x_class = doc.class_value(x);
  const ClassValue* y_class = doc.class_value(y);
  // Either both elements have a class or neither has; only then are the values compared.
  if ((x_class == nullptr) != (y_class == nullptr)) return false;
  if (x_class && x_class->value() != y_class->value()) return false;
  const std::span<const Attribute> x_attributes = doc.attributes(x);
  const std::span<const Attribute> y_attributes = doc.attributes(y);
  // The counts are known to be equal here, so the same start address means the very same
  // attributes.
  if (x_attributes.data() == y_attributes.data()) return true;  // one created like the other
  // Checking one direction is enough, since the counts agree and names do not repeat within a tag:
  // a="1" b="2" equals b="2" a="1".
  for (const Attribute& ax : x_attributes) {
    bool found = false;
    for (const Attribute& ay : y_attributes) {
      if (ax.name == ay.name) {
        found = ax.value == ay.value;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

void TreeBuilder::push_formatting(NodeId id, Atom local) {
  // Noah's Ark: at most three equal elements after the last marker.
  std::size_t equal = 0;
  std::size_t earliest = 0;
  for (std::size_t i = formatting_.size(); i-- > 0;) {
    const Formatting& f = formatting_[i];
    // A marker ends the search: entries outside the current cell, template or similar do not
    // count.
    if (!f.id) break;
    if (f.local == local && same_element(*f.id, id)) {
      ++equal;
      // Overwritten at each match on the way down, so it ends as the lowest index: for matches at
      // 4, 3 and 2 it is 2, and that entry makes room for the new one.
      earliest = i;
    }
  }
  if (equal >= 3) remove_formatting(earliest);
  formatting_.push_back(Formatting{id, local});
  flags(id) |= kInFormatting;
}

// A marker is an entry without a node id. Searches and reconstruction stop there, which keeps
// outer formatting from leaking in.
void TreeBuilder::push_marker() { formatting_.push_back(Formatting{{}, empty}); }

void TreeBuilder::clear_formatting_to_last_marker() {
  while (!formatting_.empty()) {
    const Formatting f = formatting_.back();
    formatting_.pop_back();
    // The marker itself is removed too. With no marker in the list everything goes.
    if (!f.id) return;
    flags(*f.id) &= static_cast<std::uint8_t>(~kInFormatting);
  }
}

// Leaves the stack of open elements untouched. Later entries move down by one, so positions held
// across this call need correcting.
void TreeBuilder::remove_formatting(std::size_t index) {
  if (const OptionalNodeId id = formatting_[index].id)
    flags(*id) &= static_cast<std::uint8_t>(~kInFormatting);
  formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Returns npos for a node that is not listed. The flag answers that common case without a scan.
std::size_t TreeBuilder::find_formatting(NodeId id) const {
  if (!in_formatting(id)) return std::string::npos;
  for (std::size_t i = formatting_.size(); i-- > 0;)
    if (formatting_[i].id == id) return i;
  return std::string::npos;
}

bool TreeBuilder::in_formatting(NodeId id) const { return (flags_of(id) & kInFormatting) != 0; }

// Reopens listed elements that were closed by something else. After <b> inside a p that has ended,
// the next text gets a new b. The list must not be empty, as its last entry is read at once.
void TreeBuilder::reconstruct_listed_formatting() {
  auto open_or_marker = [&](const Formatting& f) { return !f.id || on_stack(*f.id); };
  if (open_or_marker(formatting_.back())) return;
  // Walks back to the earliest entry of the closed run at the end of the list, so that the
  // outermost element is reopened first and the later ones nest inside it.
  std::size_t i = formatting_.size() - 1;
  while (i > 0 && !open_or_marker(formatting_[i - 1])) --i;
  for (; i < formatting_.size(); ++i) {
    const NodeId old = *formatting_[i].id;
    // A copy, since creating the clone may grow the node arena.
    const QualifiedName name = sink_.elem_name(old);
    // An element for the token the entry was created for: same name, same
    // attributes.
    const NodeId fresh = sink_.create_element_like(old);
    insert_element(fresh, name.ns, name.local);
    flags(old) &= static_cast<std::uint8_t>(~kInFormatting);
    // The clone takes over the list position, so order is kept and a later end tag finds the
    // element that is really open.
    formatting_[i].id = fresh;
    flags(fresh) |= kInFormatting;
  }
}

// ---------------------------------------------------------------------------
// The adoption agency algorithm. Returns false when the token must be handled
// as "any other end tag".

bool TreeBuilder::adoption_agency(Atom subject) {
  // The element is no longer listed as formatting, so there is nothing to rearrange and a plain
  // pop closes it.
  if (current_is(subject) && !in_formatting(current().id)) {
    pop();
    return true;
  }
  auto clone = [&](NodeId old) { return sink_.create_element_like(old); };
  // Each round handles one furthest block. Eight is the standard's cap, which bounds the work on
  // deep nesting.
  for (int outer = 0; outer < 8; ++outer) {
    std::size_t fi = std::string::npos;
    for (std::size_t i = formatting_.size(); i-- > 0;) {
      // An element before the last marker must not be touched from here, so it counts as not
      // found.
      if (!formatting_[i].id) break;
      if (formatting_[i].local == subject) {
        fi = i;
        break;
      }
    }
    if (fi == std::string::npos) return false;
    const NodeId fe = *formatting_[fi].id;
    // Listed but already closed: only the stale entry goes. When it is open but out of scope, as
    // tested next, the end tag is ignored and nothing changes.
    if (!on_stack(fe)) {
      remove_formatting(fi);
      return true;
    }
    if (!node_in_scope(fe, Scope::Default)) return true;

    std::size_t fe_index = open_.size();
    // Ends with fe_index on the formatting element, which the on_stack test above guarantees to be
    // there.
    while (fe_index-- > 0 && open_[fe_index].id != fe) {}
    std::size_t fb_index = std::string::npos;
    for (std::size_t i = fe_index + 1; i < open_.size(); ++i) {
      const OpenElement& e = open_[i];
      if (is_special(e)) {
        fb_index = i;
        break;
      }
    }
    // No block inside the formatting element, so nothing is misnested: pop through it and forget
    // it.
    if (fb_index == std::string::npos) {
      while (open_.size() > fe_index) pop();
      remove_formatting(find_formatting(fe));
      return true;
    }
    // The root html element is below every formatting element, so the index before it exists.
    const NodeId common_ancestor = open_[fe_index - 1].id;
    const NodeId furthest_block = open_[fb_index].id;
    // Where the replacement entry will go in the formatting list. It must be corrected whenever an
    // entry before it is removed.
    std::size_t bookmark = find_formatting(fe);

    // Entries removed from the stack lose their kOnStack flag here and are
    // compacted away after the loop, keeping the loop linear.
    NodeId last_node = furthest_block;
    std::size_t index = fb_index;
    // Climbs from the furthest block towards the formatting element, wrapping last_node in a clone
    // of each formatting element on the way.
    for (int inner = 1;; ++inner) {
      --index;
      OpenElement& node = open_[index];
      if (node.id == fe) break;
      std::size_t node_fi = find_formatting(node.id);
      // From the fourth element on, formatting entries are dropped instead of cloned, which bounds
      // how many copies one end tag can make.
      if (inner > 3 && node_fi != std::string::npos) {
        remove_formatting(node_fi);
        if (node_fi < bookmark) --bookmark;
        node_fi = std::string::npos;
      }
      if (node_fi == std::string::npos) {
        // Not a formatting element, so it leaves the stack, though the node stays in the tree. Its
        // count is lowered here because the erase below does not do so.
        flags(node.id) &= static_cast<std::uint8_t>(~kOnStack);
        if (node.ns == ns_html) --open_counts_[node.local.id];
        continue;
      }
      const NodeId fresh = clone(node.id);
      flags(node.id) &= static_cast<std::uint8_t>(~(kOnStack | kInFormatting));
      formatting_[node_fi].id = fresh;
      flags(fresh) |= kOnStack | kInFormatting;
      // The clone replaces the old node in the same stack slot under the same name, so
      // open_counts_ needs no change.
      node.id = fresh;
      // Only the first clone moves the bookmark, to just after its own entry, so that the new
      // formatting element is listed as nested inside it.
      if (last_node == furthest_block) bookmark = node_fi + 1;
      sink_.append(fresh, last_node);
      last_node = fresh;
    }

    // The common ancestor may be a table part, in which case the subtree is foster parented rather
    // than put inside the table.
    insert_at(appropriate_place(common_ancestor), last_node);
    const NodeId fresh = clone(fe);
    // The children move into the clone before it is appended to the block; the other order would
    // move the clone into itself.
    sink_.reparent_children(furthest_block, fresh);
    sink_.append(furthest_block, fresh);

    const std::size_t old_fi = find_formatting(fe);
    remove_formatting(old_fi);
    // In the <b><i><p> case b is at 0 and the bookmark at 2. Removing b shifts the list, so the
    // new b goes in at 1, after i.
    if (old_fi < bookmark) --bookmark;
    if (bookmark > formatting_.size()) bookmark = formatting_.size();
    formatting_.insert(formatting_.begin() + static_cast<std::ptrdiff_t>(bookmark),
                       Formatting{fresh, subject});
    flags(fresh) |= kInFormatting;

    // Drop the formatting element and the removed entries, then put the new
    // element right below the furthest block.
    flags(fe) &= static_cast<std::uint8_t>(~kOnStack);
    if (open_[fe_index].ns == ns_html) --open_counts_[open_[fe_index].local.id];
    const auto first = open_.begin() + static_cast<std::ptrdiff_t>(fe_index);
    // One pass removes the formatting element and every entry whose flag was cleared in the inner
    // loop. Entries below fe_index are not visited.
    open_.erase(std::remove_if(first, open_.end(),
                               [&](const OpenElement& e) { return !on_stack(e.id); }),
                open_.end());
    std::size_t fb = fe_index;
    while (open_[fb].id != furthest_block) ++fb;
    open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(fb + 1),
                 OpenElement{fresh, ns_html, subject});
    flags(fresh) |= kOnStack;
    ++open_counts_[subject.id];
  }
  // The rounds are used up; the token still counts as handled.
  return true;
}

// ---------------------------------------------------------------------------
// Insertion.

TreeBuilder::Place TreeBuilder::foster_parenting_place(NodeId target) const {
  const QualifiedName& n = sink_.elem_name(target);
  if (n.ns != ns_html ||
      !(n.local == table || n.local == tbody || n.local == tfoot || n.local == thead || n.local == tr))
    return Place{sink_.get_template_contents(target), {}, {}};
  std::size_t last_template = std::string::npos;
  std::size_t last_table = std::string::npos;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const OpenElement& e = open_[i];
    if (e.ns != ns_html) continue;
    // The walk ends at the nearest table, so a template recorded here is above that table and
    // takes precedence.
    if (e.local == template_ && last_template == std::string::npos) last_template = i;
    if (e.local == table) {
      last_table = i;
      break;
    }
  }
  if (last_template != std::string::npos) return Place{sink_.get_template_contents(open_[last_template].id), {}, {}};
  // No table on the stack, as in a fragment: the root html element takes the content.
  if (last_table == std::string::npos) return Place{open_[0].id, {}, {}};
  // Gives both the table and the entry below it on the stack, because a script may have moved the
  // table away from its original parent.
  return Place{open_[last_table].id, open_[last_table].id, open_[last_table - 1].id};
}

void TreeBuilder::insert_characters(std::string_view text) {
  if (open_.empty()) return;
  const Place place = appropriate_place();
  if (place.table) {
    sink_.append_text_based_on_parent_node(*place.table, *place.previous, text);
  } else if (place.parent != sink_.get_document()) {
    sink_.append_text(place.parent, text);
  }
}

void TreeBuilder::insert_comment(std::string_view text) {
  // Unlike text, a comment may be a child of the document, so it is kept when nothing is open.
  if (open_.empty()) return insert_comment_in(sink_.get_document(), text);
  insert_at(appropriate_place(), sink_.create_comment(text));
}

void TreeBuilder::insert_comment_in(NodeId parent, std::string_view text) {
  sink_.append(parent, sink_.create_comment(text));
}

namespace {

// The tokenizer lower-cases names, and this map restores the mixed case SVG expects.
// take_attributes stores the result for every name, so names without an entry must come back
// unchanged.
constexpr AtomMap kSvgAttributeFix = {
    {attributename, attributeName}, {attributetype, attributeType},
    {basefrequency, baseFrequency}, {baseprofile, baseProfile},
    {calcmode, calcMode}, {clippathunits, clipPathUnits},
    {diffuseconstant, diffuseConstant}, {edgemode, edgeMode},
    {filterunits, filterUnits}, {glyphref, glyphRef},
    {gradienttransform, gradientTransform}, {gradientunits, gradientUnits},
    {kernelmatrix, kernelMatrix}, {kernelunitlength, kernelUnitLength},
    {keypoints, keyPoints}, {keysplines, keySplines},
    {keytimes, keyTimes}, {lengthadjust, lengthAdjust},
    {limitingconeangle, limitingConeAngle}, {markerheight, markerHeight},
    {markerunits, markerUnits}, {markerwidth, markerWidth},
    {maskcontentunits, maskContentUnits}, {maskunits, maskUnits},
    {numoctaves, numOctaves}, {pathlength, pathLength},
    {patterncontentunits, patternContentUnits}, {patterntransform, patternTransform},
    {patternunits, patternUnits}, {pointsatx, pointsAtX},
    {pointsaty, pointsAtY}, {pointsatz, pointsAtZ},
    {preservealpha, preserveAlpha}, {preserveaspectratio, preserveAspectRatio},
    {primitiveunits, primitiveUnits}, {refx, refX},
    {refy, refY}, {repeatcount, repeatCount},
    {repeatdur, repeatDur}, {requiredextensions, requiredExtensions},
    {requiredfeatures, requiredFeatures}, {specularconstant, specularConstant},
    {specularexponent, specularExponent}, {spreadmethod, spreadMethod},
    {startoffset, startOffset}, {stddeviation, stdDeviation},
    {stitchtiles, stitchTiles}, {surfacescale, surfaceScale},
    {systemlanguage, systemLanguage}, {tablevalues, tableValues},
    {targetx, targetX}, {targety, targetY},
    {textlength, textLength}, {viewbox, viewBox},
    {viewtarget, viewTarget}, {xchannelselector, xChannelSelector},
    {ychannelselector, yChannelSelector}, {zoomandpan, zoomAndPan},
};

// Foreign attributes that get a namespace: xlink:*, xml:*, xmlns, xmlns:xlink.
struct ForeignAttribute {
  // The name as written, colon included, held as a single atom; xlink:href is matched whole and
  // then split into prefix xlink and local href.
  Atom qualified;
  Atom prefix;
  Atom local;
  Atom ns;
};
constexpr ForeignAttribute kForeignAttributes[] = {
    {xlink_actuate_qualified, xlink, actuate, ns_xlink},
    {xlink_arcrole_qualified, xlink, arcrole, ns_xlink},
    {xlink_href_qualified, xlink, href, ns_xlink},
    {xlink_role_qualified, xlink, role, ns_xlink},
    {xlink_show_qualified, xlink, show, ns_xlink},
    {xlink_title_qualified, xlink, title, ns_xlink},
    {xlink_type_qualified, xlink, type, ns_xlink},
    {xml_lang_qualified, xml, lang, ns_xml},
    {xml_space_qualified, xml, space, ns_xml},
    {xmlns, empty, xmlns, ns_xmlns},
    {xmlns_xlink_qualified, xmlns, xlink, ns_xmlns},
};

}  // namespace

// Returns a span over a scratch vector that the next call overwrites, so use it before taking the
// attributes of another tag.
std::span<const Attribute> TreeBuilder::take_attributes(Token& t, Atom ns) {
  std::vector<Attribute>& out = scratch_attributes_;
  // Sized first and written field by field: an Attribute built whole and
  // then copied in is put together on the stack from narrow stores and read
  // back by wide loads, which wait for the stores to drain.
  out.resize(t.attributes.size());
  Attribute* slot = out.data();
  for (const TokenAttribute& a : t.attributes) {
    QualifiedName& name = slot->name;
    // resize keeps slots from the previous tag, so prefix and namespace must be written even when
    // they are empty.
    name.prefix = empty;
    name.ns = empty;
    name.local = intern(a.name);
    // HTML elements skip all adjustments: there xlink:href stays one plain name without a
    // namespace.
    if (ns != ns_html) {
      if (ns == ns_svg) {
        name.local = kSvgAttributeFix(name.local);
      } else if (ns == ns_mathml && name.local == definitionurl) {
        name.local = definitionURL;
      }
      for (const ForeignAttribute& f : kForeignAttributes) {
        if (f.qualified == name.local) {
          // The namespace comes before the local name in QualifiedName, unlike the order of fields
          // in ForeignAttribute.
          name = QualifiedName{f.prefix, f.ns, f.local};
          break;
        }
      }
    }
    slot->value = TextView(a.value);
    ++slot;
  }
  return out;
}

NodeId TreeBuilder::create_element(Token& t, Atom ns, Atom local) {
  ElementFlags element_flags;
  // Only an HTML template gets the flag; an element of that name inside SVG is an ordinary
  // element.
  element_flags.template_ = ns == ns_html && local == template_;
  const NodeId id =
      sink_.create_element(QualifiedName{empty, ns, local}, take_attributes(t, ns), element_flags);
  return id;
}

void TreeBuilder::insert_element(NodeId id, Atom ns, Atom local) {
  // The place is worked out before the push, while the parent is still the current node.
  insert_at(appropriate_place(), id);
  push(id, ns, local);
}

NodeId TreeBuilder::insert_html_element(Token& t, Atom local) {
  const NodeId id = create_element(t, ns_html, local);
  insert_element(id, ns_html, local);
  return id;
}

// For elements the markup implies without a tag, which therefore have no attributes.
NodeId TreeBuilder::insert_html_element(Atom local) {
  const NodeId id = sink_.create_element(QualifiedName{empty, ns_html, local}, {});
  insert_element(id, ns_html, local);
  return id;
}

NodeId TreeBuilder::insert_foreign_element(Token& t, Atom ns, Atom local) {
  const NodeId id = create_element(t, ns, local);
  insert_element(id, ns, local);
  return id;
}

// ---------------------------------------------------------------------------
// Foreign content.

namespace {

// Start tags that cannot belong to SVG or MathML and so end the foreign content, as when a div
// follows an unclosed svg.
constexpr AtomSet kBreakout = {b, big, blockquote, body, br, center, code, dd, div, dl, dt, em,
                               embed, h1, h2, h3, h4, h5, h6, head, hr, i, img, li, listing,
                               menu, meta, nobr, ol, p, pre, ruby, s, small, span, strong,
                               strike, sub, sup, table, tt, u, ul, var_};

constexpr AtomMap kSvgTagFix = {
    {altglyph, altGlyph}, {altglyphdef, altGlyphDef},
    {altglyphitem, altGlyphItem}, {animatecolor, animateColor},
    {animatemotion, animateMotion}, {animatetransform, animateTransform},
    {clippath, clipPath}, {feblend, feBlend},
    {fecolormatrix, feColorMatrix}, {fecomponenttransfer, feComponentTransfer},
    {fecomposite, feComposite}, {feconvolvematrix, feConvolveMatrix},
    {fediffuselighting, feDiffuseLighting}, {fedisplacementmap, feDisplacementMap},
    {fedistantlight, feDistantLight}, {fedropshadow, feDropShadow},
    {feflood, feFlood}, {fefunca, feFuncA},
    {fefuncb, feFuncB}, {fefuncg, feFuncG},
    {fefuncr, feFuncR}, {fegaussianblur, feGaussianBlur},
    {feimage, feImage}, {femerge, feMerge},
    {femergenode, feMergeNode}, {femorphology, feMorphology},
    {feoffset, feOffset}, {fepointlight, fePointLight},
    {fespecularlighting, feSpecularLighting}, {fespotlight, feSpotLight},
    {fetile, feTile}, {feturbulence, feTurbulence},
    {foreignobject, foreignObject}, {glyphref, glyphRef},
    {lineargradient, linearGradient}, {radialgradient, radialGradient},
    {textpath, textPath},
};

// A font tag is HTML only with one of these attributes; without them it stays a foreign element.
// Exact comparison is enough, as the tokenizer lower-cases names.
bool has_font_breakout_attribute(const Token& t) {
  for (const TokenAttribute& a : t.attributes)
    if (a.name == "color" || a.name == "face" || a.name == "size") return true;
  return false;
}

}  // namespace

void TreeBuilder::foreign_content(Token& t) {
  // Pops until an HTML element or an integration point is current, then has the token handled
  // again by the insertion mode.
  auto pop_to_html_content = [&] {
    while (!open_.empty()) {
      const OpenElement& c = current();
      if (c.ns == ns_html) break;
      if (c.ns == ns_mathml && kMathmlTextIntegration.contains(c.local)) break;
      if (c.ns == ns_svg && kSvgHtmlIntegration.contains(c.local)) break;
      if (c.ns == ns_mathml && c.local == annotation_xml &&
          sink_.is_mathml_annotation_xml_integration_point(c.id))
        break;
      pop();
    }
    reprocess_as_html();
  };
  switch (t.type) {
    case TokenType::NullCharacter:
      // U+0000 becomes U+FFFD here and does not clear frameset_ok_, unlike other visible text.
      insert_characters(base::kReplacementCharacterUtf8);
      return;
    case TokenType::Characters:
      insert_characters(t.text);
      if (frameset_ok_ && mode_support::has_non_space(t.text)) frameset_ok_ = false;
      return;
    case TokenType::Comment:
      insert_comment(t.text);
      return;
    case TokenType::Doctype:
      return;
    case TokenType::StartTag: {
      if (kBreakout.contains(tag_) || (tag_ == font && has_font_breakout_attribute(t))) {
        return pop_to_html_content();
      }
      // In a fragment this can be the context element, so new elements take its namespace even
      // with only the html root open.
      const OpenElement& acting = adjusted_current();
      Atom local = tag_;
      if (acting.ns == ns_svg) local = kSvgTagFix(local);
      insert_foreign_element(t, acting.ns, local);
      // Foreign elements honour "/>": such an element has no content and no end tag will follow.
      if (t.self_closing) pop();
      return;
    }
    case TokenType::EndTag: {
      // A stray end tag for br or p produces an HTML element by the body rules, so it breaks out
      // as a start tag would.
      if (tag_ == br || tag_ == p) return pop_to_html_content();
      if (tag_ == script && current().ns == ns_svg && current().local == script) {
        pop();
        return;
      }
      const AtomTable& names = sink_.atoms();
      for (std::size_t i = open_.size(); i-- > 0;) {
        const OpenElement& node = open_[i];
        // Tested before the name, so the root is never popped here.
        if (i == 0) return;  // the fragment case's html root
        // The second test covers names whose case was restored: the end tag gives foreignobject
        // while the open element is foreignObject.
        if (node.local == tag_ || base::equals_ignoring_ascii_case(names.text(node.local), t.tag_name)) {
          while (open_.size() > i) pop();
          return;
        }
        // The next entry down is HTML, so the mode's rules take over. With body, svg, g open,
        // </div> matches neither g nor svg and is then handled as an ordinary end tag.
        if (open_[i - 1].ns == ns_html) return process_in(mode_, t);
      }
      return;
    }
    // process() does not bring this token here, because use_html_rules claims it for the insertion
    // mode.
    case TokenType::EndOfFile:
      return;
  }
}

}  // namespace morvane::html
