// The table insertion modes: in table, in table text, in caption, in column
// group, in table body, in row, in cell.

#include <string>

#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

// Content that may not stand in a table is processed by the body rules with foster parenting on,
// which places it outside the table. The flag must cover this one token only, or later rows and
// cells would be moved as well.
void TreeBuilder::in_table_anything_else(Token& t) {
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
      // The mode saved may be InTableBody or InRow, since those modes pass characters on to this
      // method, and in_table_text has to return to the right one.
      original_mode_ = mode_;
      set_mode(InsertionMode::InTableText);
      // Reprocessing would reach the same call: the current node is an HTML
      // table element, so the HTML rules apply.
      return in_table_text(t);
    }
    return in_table_anything_else(t);
  }
  if (t.type == TokenType::Comment) return insert_comment(t.text);
  if (t.type == TokenType::Doctype) return;
  if (t.type == TokenType::EndOfFile) return in_body(t);
  const Atom tag = tag_;
  if (is_start(t)) {
    if (tag == caption) {
      // Stray elements above the table are popped first, so the caption becomes a child of the
      // table. Template and html are stops too, for when no table lies above them.
      clear_stack_back_to({table, template_, html});
      // in_caption clears the formatting list back to this marker when the caption closes.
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
      // A col needs a colgroup parent, so one is implied and the col is handled again inside it.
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
      // Missing levels are implied one per mode: a td directly in a table gets a tbody here, a tr
      // in in_table_body, and is itself inserted by in_row.
      insert_html_element(tbody);
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
    if (tag == table) {
      // A table start tag inside a table closes the open one and then starts a sibling. If no
      // table is in scope the tag is dropped.
      if (!in_scope(table, Scope::Table)) return;
      pop_until(table);
      reset_insertion_mode();
      return reprocess();
    }
    if (tag == style || tag == script || tag == template_) return in_head(t);
    if (tag == input && is_hidden_input(t)) {
      insert_html_element(t, input);
      pop();
      return;
    }
    if (tag == form) {
      // A form is ignored inside a template or while another form is open. Otherwise it is popped
      // at once, so table content does not nest in it, while form_ still records it.
      if (open_count(template_) != 0 || form_) return;
      form_ = insert_html_element(t, form);
      pop();
      return;
    }
  } else {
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

// Collects a run of text without copying while it can. The view grows as long as each piece
// outlives its token and starts where the last one ended; the first piece that does not fit turns
// the whole run into an owned copy.
void TreeBuilder::add_pending_table_text(std::string_view text) {
  PendingText& pending = pending_table_text_;
  if (!pending.copied) {
    if (pending.view.empty() && sink_.outlives_token(text)) {
      pending.view = text;
      return;
    }
    // Adjacent pieces merge by address: a view of 3 bytes at offset 10 takes in a piece that
    // starts at offset 13.
    if (pending.view.data() + pending.view.size() == text.data() && sink_.outlives_token(text)) {
      pending.view = std::string_view(pending.view.data(), pending.view.size() + text.size());
      return;
    }
    // The text seen so far has to be copied before the new piece is appended, to keep the order.
    // Later pieces then go straight to the copy.
    pending.copy.assign(pending.view);
    pending.copied = true;
  }
  pending.copy.append(text);
}

void TreeBuilder::in_table_text(Token& t) {
  if (t.type == TokenType::NullCharacter) return;
  if (t.type == TokenType::Characters) {
    add_pending_table_text(t.text);
    // One other character decides for the whole run: with "  " followed by "x", the two spaces are
    // foster parented together with the "x".
    if (!pending_has_non_space_ && has_non_space(t.text)) pending_has_non_space_ = true;
    return;
  }
  // The text is flushed before the token that ended the run is handled, so it keeps its place in
  // front of that token.
  if (!pending_table_text_.empty()) {
    if (pending_has_non_space_) {
      foster_parenting_ = true;
      in_body_characters(pending_table_text_.text());
      foster_parenting_ = false;
    } else {
      insert_characters(pending_table_text_.text());
    }
    pending_table_text_.clear();
  }
  set_mode(original_mode_);
  // As reprocessing would: the adjusted current node is still the HTML table
  // element this mode began at, or a formatting element just reconstructed
  // above it. The original mode is a table mode, which comes back here only
  // for characters, so this goes one call deep.
  process_in(mode_, t);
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
  if ((is_start(t) && (tag == caption || tag == col || tag == colgroup || tag == tbody ||
                       tag == td || tag == tfoot || tag == th || tag == thead || tag == tr)) ||
      (is_end(t) && tag == table)) {
    // Without a caption in table scope there is nothing to close, and reprocessing would not be
    // justified, so the token is dropped.
    if (!in_scope(caption, Scope::Table)) return;
    generate_implied_end_tags();
    // The caption is popped before the mode changes, so the table rules see the table as the
    // current node again.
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
  // With no colgroup to close, for example when a col directly in a template led to this mode, the
  // token is dropped except for its whitespace.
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
      // One open section of any of the three kinds is enough, since the new tag closes whichever
      // is open.
      if (!in_scope(tbody, Scope::Table) && !in_scope(thead, Scope::Table) &&
          !in_scope(tfoot, Scope::Table))
        return;
      clear_stack_back_to({tbody, tfoot, thead, template_, html});
      // The stack was just cut back to the section itself, so this pop removes exactly that
      // section.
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
      // Pushed after the cell so that formatting opened inside it stays inside; the end of the
      // cell clears back to here.
      return push_marker();
    }
    if (tag == caption || tag == col || tag == colgroup || tag == tbody || tag == tfoot ||
        tag == thead || tag == tr) {
      // With no row in scope, as when a row mode was chosen for a bare td in a template, there is
      // nothing to close.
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
      set_mode(InsertionMode::InTableBody);
      return reprocess();
    }
    if (tag == tbody || tag == tfoot || tag == thead) {
      // Both the named section and a row must be open: a tfoot end tag in a tbody row is dropped
      // and the row stays open.
      if (!in_scope(tag, Scope::Table)) return;
      if (!in_scope(tr, Scope::Table)) return;
      clear_stack_back_to({tr, template_, html});
      pop();
      set_mode(InsertionMode::InTableBody);
      // The end tag closes one level per mode: the row here, then the section in in_table_body.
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
      // The end tag must name the open cell's own kind: a th end tag in a td is dropped unless a
      // th is in table scope.
      if (!in_scope(tag, Scope::Table)) return;
      generate_implied_end_tags();
      pop_until(tag);
      clear_formatting_to_last_marker();
      return set_mode(InsertionMode::InRow);
    }
    if (tag == body || tag == caption || tag == col || tag == colgroup || tag == html) return;
    if (tag == table || tag == tbody || tag == tfoot || tag == thead || tag == tr) {
      // Checked before the cell is closed, so an end tag with no matching element leaves the cell
      // open.
      if (!in_scope(tag, Scope::Table)) return;
      close_cell();
      return reprocess();
    }
  } else if (is_start(t) && (tag == caption || tag == col || tag == colgroup || tag == tbody ||
                             tag == td || tag == tfoot || tag == th || tag == thead ||
                             tag == tr)) {
    // A new cell, row or section ends the open cell first and is then handled again outside it.
    if (!in_scope(td, Scope::Table) && !in_scope(th, Scope::Table)) return;
    close_cell();
    return reprocess();
  }
  in_body(t);
}

}  // namespace morvane::html
