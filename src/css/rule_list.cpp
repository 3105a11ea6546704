#include "css/rule_list.h"

namespace morvane::css {

bool looks_like_custom_property(ParserInput& input) {
  ParserInput::State saved = input.state();
  const Token* t = input.next();
  bool result = false;
  if (t != nullptr && t->type == TokenType::Ident && t->value.starts_with("--")) {
    const Token* colon = input.next();
    result = colon != nullptr && colon->type == TokenType::Colon;
  }
  input.reset(saved);
  return result;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace morvane::css
