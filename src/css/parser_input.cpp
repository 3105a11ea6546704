#include "css/parser_input.h"

#include "lib/internal_error.h"

namespace morvane::css {

namespace {
constexpr char kUnreachable[] = "internal error: entered unreachable code";
}  // namespace

// The token at the tokenizer's position: the put-back token when it starts
// there, else a freshly read one. Leaves the tokenizer after the token.
void ParserInput::take(Token& dest) {
  if (has_peeked_ && peeked_.start == tokenizer_.position() && peeked_.type != TokenType::EndOfInput) {
    dest = peeked_;
    tokenizer_.seek(peeked_.end());
  } else {
    tokenizer_.next(dest);
  }
  has_peeked_ = false;
}

const Token* ParserInput::read(Skip skip) {
  if (pending_block_ != TokenType::EndOfInput) {
    TokenType opener = pending_block_;
    pending_block_ = TokenType::EndOfInput;
    skip_block(opener);
  }
  for (;;) {
    std::size_t position = tokenizer_.position();
    take(current_);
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
    if (stops_.contains(delimiter_of(current_.type))) {
      // Put the stopping token back: the level is exhausted before it.
      peeked_ = current_;
      has_peeked_ = true;
      tokenizer_.seek(position);
      return nullptr;
    }
    if (current_.opens_block()) pending_block_ = current_.type;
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

void ParserInput::reset(const State& state) noexcept {
  tokenizer_.seek(state.position);
  pending_block_ = state.pending_block;
}

// Skips a block whose opener was just consumed, up to and including its
// closing token (or to the end of the text). Inner blocks are tracked on
// skip_stack_ so that any depth is handled without recursion; only the
// closer of the innermost open block closes anything.
void ParserInput::skip_block(TokenType opener) {
  skip_stack_.clear();
  skip_stack_.push_back(closing_token(opener));
  Token t;
  while (!skip_stack_.empty()) {
    take(t);
    if (t.type == TokenType::EndOfInput) break;
    if (t.type == skip_stack_.back()) {
      skip_stack_.pop_back();
    } else if (t.opens_block()) {
      skip_stack_.push_back(closing_token(t.type));
    }
  }
}

void ParserInput::skip_to_stop() {
  while (read(Skip::Nothing) != nullptr) {
  }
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
  // Only the block's closer stops reading in here, so the put-back token,
  // if any, is that closer.
  Token closer;
  if (!tokenizer_.at_end()) take(closer);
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
  Token t;
  std::size_t position = tokenizer_.position();
  take(t);
  Delimiters d = delimiter_of(t.type);
  if (frame.own.contains(d) && !stops_.contains(d)) {
    if (t.opens_block()) skip_block(t.type);
  } else {
    // A stop of an enclosing level (such as the block's closer): keep it.
    peeked_ = t;
    has_peeked_ = true;
    tokenizer_.seek(position);
  }
}

void ParserInput::abandon_until() {
  check_invariant(!frames_.empty() && !frames_.back().block, kUnreachable);
  stops_ = frames_.back().saved_stops;
  frames_.pop_back();
}


std::string_view ParserInput::exhaust_level() {
  std::size_t start = tokenizer_.position();
  if (pending_block_ != TokenType::EndOfInput) {
    TokenType opener = pending_block_;
    pending_block_ = TokenType::EndOfInput;
    skip_block(opener);
  }
  // read() inlined: this loop runs over every value and prelude.
  for (;;) {
    std::size_t position = tokenizer_.position();
    take(current_);
    if (current_.type == TokenType::EndOfInput) break;
    if (current_.is_trivia()) continue;
    if (stops_.contains(delimiter_of(current_.type))) {
      peeked_ = current_;
      has_peeked_ = true;
      tokenizer_.seek(position);
      break;
    }
    if (current_.opens_block()) skip_block(current_.type);
  }
  return tokenizer_.slice(start, tokenizer_.position());
}

std::string_view exhaust(ParserInput& input) { return input.exhaust_level(); }

}  // namespace morvane::css
