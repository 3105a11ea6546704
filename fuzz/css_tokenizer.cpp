// Fuzz target: the CSS tokenizer's fast paths against its full path. skip()
// must consume exactly the token next() would, with the same type, and
// skip_whitespace_and_comments() must stop where the next non-whitespace,
// non-comment token starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "css/token.h"
#include "css/tokenizer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_trivia(morvane::css::TokenType type) {
  return type == morvane::css::TokenType::WhiteSpace || type == morvane::css::TokenType::Comment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::css;
  const std::string_view css(reinterpret_cast<const char*>(data), size);
  Tokenizer full(css);
  Tokenizer fast(css);
  Tokenizer trivia(css);
  for (std::size_t steps = 0; steps <= size + 1; ++steps) {
    const Token token = full.next();
    const TokenType skipped = fast.skip();
    check(skipped == token.type);
    check(fast.position() == full.position());
    if (token.type == TokenType::EndOfInput) break;
    check(token.end() == full.position());

    // From the same boundary, skipping trivia lands on the first token that
    // is neither whitespace nor a comment.
    trivia.seek(token.start);
    trivia.skip_whitespace_and_comments();
    if (!is_trivia(token.type)) check(trivia.position() == token.start);
  }
  return 0;
}
