// Fuzz target: the CSS tokenizer's fast paths against its full path. skip()
// must consume exactly the token next() would, with the same type,
// skip_whitespace_and_comments() must stop where the next non-whitespace,
// non-comment token starts, and skip_until() and skip_blocks() must stop
// where walking next()'s tokens with a stack of open blocks stops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "css/token.h"
#include "css/tokenizer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_trivia(morvane::css::TokenType type) {
  return type == morvane::css::TokenType::WhiteSpace || type == morvane::css::TokenType::Comment;
}

constexpr std::uint32_t bit(morvane::css::TokenType type) { return 1u << static_cast<unsigned>(type); }

// Where the stretch from token `first` ends by the definition: the start of
// the first token outside every block whose type is in `stops`, or, with
// `open` blocks to close, the end of the token that closes the last of them;
// the end of the text otherwise. `blocks` ends as the closers still open.
std::size_t stretch_end(const std::vector<morvane::css::Token>& tokens, std::size_t first, std::uint32_t stops,
                        std::vector<morvane::css::TokenType>& blocks, std::size_t size) {
  using morvane::css::TokenType;
  const bool until_closed = !blocks.empty();
  for (std::size_t k = first; k < tokens.size(); ++k) {
    const morvane::css::Token& t = tokens[k];
    const TokenType closer = morvane::css::closing_token(t.type);
    if (blocks.empty()) {
      if ((stops & bit(t.type)) != 0) return t.start;
      if (closer != TokenType::EndOfInput) blocks.push_back(closer);
    } else if (t.type == blocks.back()) {
      blocks.pop_back();
      if (until_closed && blocks.empty()) return t.end();
    } else if (closer != TokenType::EndOfInput) {
      blocks.push_back(closer);
    }
  }
  return size;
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

  // Block skipping from the first token boundaries, for the stop sets the
  // parsers use: with and without "," and ";", whose scan differs.
  std::vector<Token> tokens;
  Tokenizer all(css);
  for (Token t = all.next(); t.type != TokenType::EndOfInput; t = all.next()) tokens.push_back(t);
  constexpr std::uint32_t kStopSets[] = {
      bit(TokenType::CurlyBracketBlock),
      bit(TokenType::Semicolon) | bit(TokenType::CurlyBracketBlock),
      bit(TokenType::Comma),
      bit(TokenType::Semicolon) | bit(TokenType::CloseCurlyBracket),
      bit(TokenType::CloseParenthesis) | bit(TokenType::CloseSquareBracket),
  };
  std::vector<TokenType> want_blocks;
  std::vector<TokenType> blocks;
  for (std::size_t first = 0; first < std::min<std::size_t>(tokens.size(), 48); ++first) {
    Tokenizer skipping(css);
    for (const std::uint32_t stops : kStopSets) {
      want_blocks.clear();
      const std::size_t want = stretch_end(tokens, first, stops, want_blocks, size);
      skipping.seek(tokens[first].start);
      blocks.clear();
      skipping.skip_until(stops, blocks);
      check(skipping.position() == want && blocks == want_blocks);
    }
    want_blocks.assign(1, TokenType::CloseCurlyBracket);
    const std::size_t want = stretch_end(tokens, first, 0, want_blocks, size);
    skipping.seek(tokens[first].start);
    blocks.assign(1, TokenType::CloseCurlyBracket);
    skipping.skip_blocks(blocks);
    check(skipping.position() == want && blocks == want_blocks);
  }
  return 0;
}
