#include "css/parser_input.h"

#include <array>

#include "base/internal_error.h"

namespace morvane::css {

namespace {

constexpr char kUnreachable[] = "internal error: entered unreachable code";

// The token-type mask of each set of delimiters.
constexpr std::array<std::uint32_t, 64> make_stop_masks() {
  std::array<std::uint32_t, 64> masks{};
  constexpr TokenType kByBit[] = {TokenType::Semicolon, TokenType::Comma, TokenType::CurlyBracketBlock,
                                  TokenType::CloseCurlyBracket, TokenType::CloseSquareBracket,
                                  TokenType::CloseParenthesis};
  for (unsigned bits = 0; bits < 64; ++bits)
    for (unsigned b = 0; b < 6; ++b)
      if (bits & (1u << b)) masks[bits] |= 1u << static_cast<unsigned>(kByBit[b]);
  return masks;
}

constexpr std::array<std::uint32_t, 64> kStopMasks = make_stop_masks();

bool opens(TokenType type) noexcept { return closing_token(type) != TokenType::EndOfInput; }

// The delimiter bit of the token a character starts. Every delimiter is a
// one-character token, and these characters always start exactly that
// token, so a stop can be seen without tokenizing.
constexpr std::array<std::uint8_t, 256> make_char_delimiters() {
  std::array<std::uint8_t, 256> t{};
  t[';'] = Delimiters::kSemicolon;
  t[','] = Delimiters::kComma;
  t['{'] = Delimiters::kCurlyBracketBlock;
  t['}'] = Delimiters::kCloseCurlyBracket;
  t[']'] = Delimiters::kCloseSquareBracket;
  t[')'] = Delimiters::kCloseParenthesis;
  return t;
}

constexpr std::array<std::uint8_t, 256> kCharDelimiters = make_char_delimiters();

// The delimiter bit of the token at `position` (0 at the end of the text).
std::uint8_t delimiter_at(std::string_view css, std::size_t position) noexcept {
  return position < css.size() ? kCharDelimiters[static_cast<unsigned char>(css[position])] : 0;
}

}  // namespace

const Token* ParserInput::read(Skip skip) {
  skip_pending_block();
  for (;;) {
    // Whitespace and comments are never stops; pass over them without
    // building tokens.
    if (skip == Skip::Trivia) tokenizer_.skip_whitespace_and_comments();
    std::size_t position = tokenizer_.position();
    // At a stop the level is exhausted; the stopping token stays unread.
    if ((stops_.bits & delimiter_at(tokenizer_.css(), position)) != 0) return nullptr;
    tokenizer_.next(current_);
    switch (current_.type) {
      case TokenType::EndOfInput: return nullptr;
      case TokenType::WhiteSpace:
        if (skip == Skip::Trivia) continue;
        break;
      case TokenType::Comment:
        if (skip != Skip::Nothing) continue;
        break;
      default: break;
    }
    if (opens(current_.type)) pending_block_ = current_.type;
    return &current_;
  }
}

const Token* ParserInput::next() { return read(Skip::Trivia); }
const Token* ParserInput::next_including_whitespace() { return read(Skip::Comments); }
const Token* ParserInput::next_including_whitespace_and_comments() { return read(Skip::Nothing); }

bool ParserInput::is_exhausted() {
  State saved = state();
  bool exhausted = next() == nullptr;
  reset(saved);
  return exhausted;
}

std::optional<char> ParserInput::next_token_byte() {
  if (pending_block_ != TokenType::EndOfInput) return std::nullopt;
  tokenizer_.skip_whitespace_and_comments();
  const std::size_t position = tokenizer_.position();
  const std::string_view css = tokenizer_.css();
  if (position >= css.size() || (stops_.bits & delimiter_at(css, position)) != 0) return std::nullopt;
  return css[position];
}

void ParserInput::reset(const State& state) noexcept {
  tokenizer_.seek(state.position);
  pending_block_ = state.pending_block;
}

void ParserInput::skip_pending_block() {
  if (pending_block_ == TokenType::EndOfInput) return;
  const TokenType opener = pending_block_;
  pending_block_ = TokenType::EndOfInput;
  skip_block(opener);
}

// Skips a block whose opener was just consumed, up to and including its
// closing token (or to the end of the text). Inner blocks are tracked on
// skip_stack_ so that any depth is handled without recursion.
void ParserInput::skip_block(TokenType opener) {
  skip_stack_.clear();
  skip_stack_.push_back(closing_token(opener));
  tokenizer_.skip_blocks(skip_stack_);
}

void ParserInput::skip_to_stop() {
  // The pending block, if any, is skipped on the way: it is simply open at
  // the start of the scan.
  skip_stack_.clear();
  if (pending_block_ != TokenType::EndOfInput) {
    skip_stack_.push_back(closing_token(pending_block_));
    pending_block_ = TokenType::EndOfInput;
  } else if ((stops_.bits & delimiter_at(tokenizer_.css(), tokenizer_.position())) != 0) {
    return;  // already at a stop, as after exhaust()
  }
  tokenizer_.skip_until(kStopMasks[stops_.bits & 63u], skip_stack_);
}

void ParserInput::enter_block() {
  check_invariant(pending_block_ != TokenType::EndOfInput, kUnreachable);
  frames_.push_back(Frame{stops_, kNoDelimiter, true});
  stops_ = delimiter_of(closing_token(pending_block_));
  pending_block_ = TokenType::EndOfInput;
}

void ParserInput::leave_block() {
  check_invariant(!frames_.empty() && frames_.back().block, kUnreachable);
  skip_to_stop();
  // Only the block's closer stops reading in here, so the unread token, if
  // any, is that closer: one character.
  if (!tokenizer_.at_end()) tokenizer_.seek(tokenizer_.position() + 1);
  stops_ = frames_.back().saved_stops;
  frames_.pop_back();
}

void ParserInput::enter_until(Delimiters delimiters) {
  frames_.push_back(Frame{stops_, delimiters, false});
  stops_ = stops_ | delimiters;
}

void ParserInput::leave_until_before() {
  check_invariant(!frames_.empty() && !frames_.back().block, kUnreachable);
  skip_to_stop();
  stops_ = frames_.back().saved_stops;
  frames_.pop_back();
}

void ParserInput::leave_until_after() {
  check_invariant(!frames_.empty() && !frames_.back().block, kUnreachable);
  skip_to_stop();
  Frame frame = frames_.back();
  stops_ = frame.saved_stops;
  frames_.pop_back();
  if (tokenizer_.at_end()) return;
  // The unread token is a stop, so a one-character delimiter.
  std::size_t position = tokenizer_.position();
  Delimiters d{delimiter_at(tokenizer_.css(), position)};
  if (frame.own.contains(d) && !stops_.contains(d)) {
    tokenizer_.seek(position + 1);
    if (d.contains(kCurlyBracketBlock)) skip_block(TokenType::CurlyBracketBlock);
  }
  // Otherwise it is a stop of an enclosing level (such as the block's
  // closer): keep it.
}

void ParserInput::abandon_until() {
  check_invariant(!frames_.empty() && !frames_.back().block, kUnreachable);
  stops_ = frames_.back().saved_stops;
  frames_.pop_back();
}


std::string_view ParserInput::exhaust_level() {
  std::size_t start = tokenizer_.position();
  skip_to_stop();
  return tokenizer_.slice(start, tokenizer_.position());
}

std::string_view exhaust(ParserInput& input) { return input.exhaust_level(); }

}  // namespace morvane::css
