// The text insertion mode: the content of RCDATA, RAWTEXT and script
// elements.

#include "base/utf8.h"
#include "html/parser/insertion_mode_support.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

using namespace atoms;
using namespace mode_support;

void TreeBuilder::text(Token& t) {
  switch (t.type) {
    case TokenType::Characters:
      return insert_characters(t.text);
    case TokenType::NullCharacter:
      return insert_characters(base::kReplacementCharacterUtf8);
    case TokenType::EndOfFile:
      pop();
      set_mode(original_mode_);
      return reprocess();
    case TokenType::EndTag:
      pop();
      return set_mode(original_mode_);
    default:
      return;
  }
}

}  // namespace morvane::html
