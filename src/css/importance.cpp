#include "css/importance.h"

#include <vector>

#include "base/ascii.h"
#include "css/tokenizer.h"

namespace morvane::css {

Importance importance_of(std::string_view value) {
  Importance result{false, value.size()};
  if (value.find('!') == std::string_view::npos) return result;
  Tokenizer tokenizer(value);
  std::vector<TokenType> blocks;
  // The last component value, and the one before it: enough to see "!"
  // "important" at the end.
  bool last_is_bang = false;
  std::size_t before_last_end = 0;  // end of the component before the last one
  std::size_t last_end = 0;
  bool important = false;
  for (Token t = tokenizer.next(); !t.is(TokenType::EndOfInput); t = tokenizer.next()) {
    if (t.is_trivia()) continue;
    important = last_is_bang && t.is(TokenType::Ident) && base::equals_ignoring_ascii_case(t.value, "important");
    if (important) result.value_end = before_last_end;
    last_is_bang = t.is_delim('!');
    before_last_end = last_end;
    if (t.opens_block()) {
      // A block is one component value: whatever it holds is not the marker.
      blocks.assign(1, closing_token(t.type));
      tokenizer.skip_blocks(blocks);
      last_end = tokenizer.position();
    } else {
      last_end = t.end();
    }
  }
  result.important = important;
  if (!important) result.value_end = value.size();
  return result;
}

}  // namespace morvane::css
