/*
 * Tells custom property declarations from rules by peeking at up to two tokens, then rewinding.
 */
#include "css/rule_list.h"

namespace morvane::css {

bool looks_like_custom_property(ParserInput& input) {
  ParserInput::State saved = input.state();
  const Token* t = input.next();
  bool result = false;
  if (t != nullptr && t->type == TokenType::Ident && t->value.starts_with("--")) {
    const Token* colon = input.next();
    // `--a:hover {}` passes too, as nothing after the colon is read.
    result = colon != nullptr && colon->type == TokenType::Colon;
  }
  input.reset(saved);
  return result;
}

}  // namespace morvane::css
