// The in template insertion mode.

#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

// End of file closes one open template per pass: pop through it, drop its formatting entries and
// its saved mode, then send the same token round again. With two nested templates it takes two
// passes before the count reaches zero and parsing stops.
void TreeBuilder::in_template_eof() {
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
      if (tag_ == template_) return in_head(t);
      return;
    case TokenType::StartTag:
      break;
  }
  const Atom tag = tag_;
  if (kInHeadStartTags.contains(tag)) return in_head(t);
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
  // The top entry is overwritten, not pushed, so the one pop when the template closes still
  // balances the push in in_head. A tr, for example, records InTableBody, and reprocessing there
  // inserts the row.
  template_modes_.back() = next;
  set_mode(next);
  reprocess();
}

}  // namespace morvane::html
