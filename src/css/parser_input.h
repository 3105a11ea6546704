#pragma once
// Block-aware reading of a token stream: the nested-parsing model of CSS
// Syntax Level 3 without recursion.
//
// A ParserInput reads tokens at one nesting level at a time. When next*()
// returns a block opener (Function, "(", "[", "{"), the caller may enter the
// block; if it asks for the next token instead, the whole block is skipped.
// Inside an entered block the input reports exhaustion (nullptr) at the
// block's closing token; inside an "until" section it also reports it before
// any of the section's delimiters at the current level. Nesting is tracked
// on explicit stacks, so any nesting depth is safe.
//
//   ParserInput input(css);
//   while (const Token* t = input.next()) {
//     if (t->type == TokenType::Function) {
//       input.parse_nested_block([&](ParserInput& in) { ... });
//     }
//   }
//
// Token pointers returned by next*() stay valid until the next call of any
// non-const member.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "css/syntax_error.h"
#include "css/token.h"
#include "css/tokenizer.h"

namespace morvane::css {

// A set of tokens that end an "until" section.
struct Delimiters {
  std::uint8_t bits = 0;

  static constexpr std::uint8_t kSemicolon = 1u << 0;
  static constexpr std::uint8_t kComma = 1u << 1;
  static constexpr std::uint8_t kCurlyBracketBlock = 1u << 2;  // a "{" (stops before it)
  static constexpr std::uint8_t kCloseCurlyBracket = 1u << 3;
  static constexpr std::uint8_t kCloseSquareBracket = 1u << 4;
  static constexpr std::uint8_t kCloseParenthesis = 1u << 5;

  friend constexpr Delimiters operator|(Delimiters a, Delimiters b) noexcept {
    return Delimiters{static_cast<std::uint8_t>(a.bits | b.bits)};
  }
  [[nodiscard]] constexpr bool contains(Delimiters other) const noexcept { return (bits & other.bits) != 0; }
};

inline constexpr Delimiters kNoDelimiter{0};
inline constexpr Delimiters kSemicolon{Delimiters::kSemicolon};
inline constexpr Delimiters kComma{Delimiters::kComma};
inline constexpr Delimiters kCurlyBracketBlock{Delimiters::kCurlyBracketBlock};

// The delimiter bit of a token type (kNoDelimiter for most tokens).
[[nodiscard]] constexpr Delimiters delimiter_of(TokenType type) noexcept {
  switch (type) {
    case TokenType::Semicolon: return Delimiters{Delimiters::kSemicolon};
    case TokenType::Comma: return Delimiters{Delimiters::kComma};
    case TokenType::CurlyBracketBlock: return Delimiters{Delimiters::kCurlyBracketBlock};
    case TokenType::CloseCurlyBracket: return Delimiters{Delimiters::kCloseCurlyBracket};
    case TokenType::CloseSquareBracket: return Delimiters{Delimiters::kCloseSquareBracket};
    case TokenType::CloseParenthesis: return Delimiters{Delimiters::kCloseParenthesis};
    default: return kNoDelimiter;
  }
}

class ParserInput {
 public:
  explicit ParserInput(std::string_view css) noexcept : tokenizer_(css) {}

  // A saved reading position, valid for reset() at the same nesting level
  // (inside the same entered block and until section).
  struct State {
    std::size_t position = 0;
    TokenType pending_block = TokenType::EndOfInput;
  };

  // The next token at this level, skipping whitespace and comments; nullptr
  // when the level is exhausted (end of text, a closing token of the entered
  // block, or a delimiter of the until section). The stopping token is not
  // consumed.
  [[nodiscard]] const Token* next();
  // The same, skipping comments only.
  [[nodiscard]] const Token* next_including_whitespace();
  // The same, skipping nothing.
  [[nodiscard]] const Token* next_including_whitespace_and_comments();

  // Whether next() would return nullptr. Consumes nothing.
  [[nodiscard]] bool is_exhausted();

  // Skips whitespace and comments, as next() does first, and returns the
  // byte that the next token starts with; nothing at the end of the level,
  // or while an opener's block is pending (the next read skips it first).
  [[nodiscard]] std::optional<char> next_token_byte();

  // Byte offset of the next unread character (just after a block opener that
  // was returned and not yet entered or skipped).
  [[nodiscard]] std::size_t position() const noexcept { return tokenizer_.position(); }
  [[nodiscard]] State state() const noexcept { return State{tokenizer_.position(), pending_block_}; }
  void reset(const State& state) noexcept;
  // Skips the block of the opener just returned, if it was neither entered
  // nor skipped yet, as the next read would; position() is then past it.
  void skip_pending_block();
  [[nodiscard]] SourceLocation location_of(std::size_t offset) const noexcept {
    return tokenizer_.location_of(offset);
  }
  [[nodiscard]] std::string_view slice(std::size_t from, std::size_t to) const noexcept {
    return tokenizer_.slice(from, to);
  }
  [[nodiscard]] std::string_view slice_from(std::size_t from) const noexcept {
    return tokenizer_.slice(from, position());
  }
  [[nodiscard]] std::string_view css() const noexcept { return tokenizer_.css(); }

  // Low-level nesting; every enter_* must be paired with its leave_*.
  // enter_block(): the token just returned must be a block opener; reading
  // then stops at its closing token.
  void enter_block();
  // Skips the rest of the entered block and its closing token.
  void leave_block();
  // Reading also stops before any of `delimiters` at this level.
  void enter_until(Delimiters delimiters);
  // Skips to just before the token that ends the section.
  void leave_until_before();
  // Skips to the token that ends the section and, when it is one of the
  // section's own delimiters, consumes it too (with its block, for "{").
  void leave_until_after();
  // Leaves an until section without reading anything; for a caller that
  // then reset()s to a state saved outside it.
  void abandon_until();

  // Runs f(*this) inside the block whose opener next*() just returned, then
  // skips what f left of the block.
  template <class F>
  decltype(auto) parse_nested_block(F&& f) {
    enter_block();
    return finish(std::forward<F>(f), &ParserInput::leave_block);
  }
  // Runs f(*this) on the tokens up to (not including) the first of
  // `delimiters` at this level, then skips what f left of them.
  template <class F>
  decltype(auto) parse_until_before(Delimiters delimiters, F&& f) {
    enter_until(delimiters);
    return finish(std::forward<F>(f), &ParserInput::leave_until_before);
  }
  // As parse_until_before, and then consumes the delimiter.
  template <class F>
  decltype(auto) parse_until_after(Delimiters delimiters, F&& f) {
    enter_until(delimiters);
    return finish(std::forward<F>(f), &ParserInput::leave_until_after);
  }

  [[nodiscard]] Tokenizer& tokenizer() noexcept { return tokenizer_; }

  // What exhaust() does (see below).
  [[nodiscard]] std::string_view exhaust_level();

 private:
  struct Frame {
    Delimiters saved_stops;
    Delimiters own;   // an until section's delimiters (unused for blocks)
    bool block;
  };

  template <class F, class Leave>
  decltype(auto) finish(F&& f, Leave leave) {
    using R = decltype(f(*this));
    if constexpr (std::is_void_v<R>) {
      f(*this);
      (this->*leave)();
    } else {
      R result = f(*this);
      (this->*leave)();
      return result;
    }
  }

  enum class Skip : std::uint8_t { Nothing, Comments, Trivia };
  const Token* read(Skip skip);
  void skip_block(TokenType opener);
  // Consumes tokens at this level (skipping any block entirely) up to the
  // first stop, which is left unread; types only, nothing is decoded.
  void skip_to_stop();

  Tokenizer tokenizer_;
  Token current_;
  // The opener just returned, whose block is skipped unless it is entered.
  TokenType pending_block_ = TokenType::EndOfInput;
  Delimiters stops_;
  std::vector<Frame> frames_;
  // Closers of the blocks being skipped, innermost last.
  std::vector<TokenType> skip_stack_;
};

// Reads to the end of the current level (skipping whitespace and comments
// before looking for the end, so trailing whitespace and comments are
// included) and returns the text from where reading began to where it
// stopped. Used for every prelude, value and at-rule block. Never fails.
[[nodiscard]] std::string_view exhaust(ParserInput& input);

}  // namespace morvane::css
