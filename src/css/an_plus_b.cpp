#include "css/an_plus_b.h"

#include <limits>

#include "base/ascii.h"

namespace morvane::css {
namespace {

// The next token that is not a comment (comments separate nothing here).
Token next_significant(Tokenizer& t) {
  for (;;) {
    Token token = t.next();
    if (!token.is(TokenType::Comment)) return token;
  }
}

Token next_non_trivia(Tokenizer& t) {
  for (;;) {
    Token token = t.next();
    if (!token.is_trivia()) return token;
  }
}

// Looks at the next non-trivia token without consuming it.
Token peek_non_trivia(Tokenizer& t) {
  const std::size_t at = t.position();
  Token token = next_non_trivia(t);
  t.seek(at);
  return token;
}


std::int32_t saturate(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// `text` (already past "n-" or "-n-") is one or more ASCII digits: its value.
std::optional<std::int64_t> digits_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v < (std::int64_t{1} << 40)) v = v * 10 + (c - '0');
  }
  return v;
}

bool is_signless_integer(const Token& t) { return t.is(TokenType::Number) && t.is_integer && !t.has_sign; }
bool is_signed_integer(const Token& t) { return t.is(TokenType::Number) && t.is_integer && t.has_sign; }

// What may follow "An" when the unit or ident was exactly "n": nothing, a
// signed integer, or "+"/"-" and a signless integer.
std::optional<AnPlusB> finish_after_n(Tokenizer& t, std::int32_t a) {
  const std::size_t at = t.position();
  const Token token = next_non_trivia(t);
  if (is_signed_integer(token)) return AnPlusB{a, token.int_value};
  if (token.is_delim('+') || token.is_delim('-')) {
    const Token number = next_non_trivia(t);
    if (!is_signless_integer(number)) return std::nullopt;
    return AnPlusB{a, saturate(token.is_delim('-') ? -std::int64_t{number.int_value} : number.int_value)};
  }
  t.seek(at);
  return AnPlusB{a, 0};
}

// "n-" waits for a signless integer B, subtracted.
std::optional<AnPlusB> finish_after_n_dash(Tokenizer& t, std::int32_t a) {
  const Token number = next_non_trivia(t);
  if (!is_signless_integer(number)) return std::nullopt;
  return AnPlusB{a, saturate(-std::int64_t{number.int_value})};
}

// The n-part `rest` of an ident or unit ("n", "n-", "n-<digits>"), with A.
std::optional<AnPlusB> from_n_part(Tokenizer& t, std::int32_t a, std::string_view rest) {
  if (rest.empty() || base::to_ascii_lower(rest[0]) != 'n') return std::nullopt;
  if (rest.size() == 1) return finish_after_n(t, a);
  if (rest[1] != '-') return std::nullopt;
  if (rest.size() == 2) return finish_after_n_dash(t, a);
  const auto digits = digits_value(rest.substr(2));
  if (!digits) return std::nullopt;
  return AnPlusB{a, saturate(-*digits)};
}

}  // namespace

std::optional<AnPlusB> parse_an_plus_b(Tokenizer& t) {
  const Token token = next_non_trivia(t);
  switch (token.type) {
    case TokenType::Number:
      if (!token.is_integer) return std::nullopt;
      return AnPlusB{0, token.int_value};
    case TokenType::Dimension:
      if (!token.is_integer) return std::nullopt;
      return from_n_part(t, token.int_value, token.unit);
    case TokenType::Ident: {
      const std::string_view name = token.value;
      if (base::equals_ignoring_ascii_case(name, "odd")) return AnPlusB{2, 1};
      if (base::equals_ignoring_ascii_case(name, "even")) return AnPlusB{2, 0};
      if (!name.empty() && name[0] == '-') return from_n_part(t, -1, name.substr(1));
      return from_n_part(t, 1, name);
    }
    case TokenType::Delim: {
      // "+n...": the ident must follow the "+" directly.
      if (token.delim != '+') return std::nullopt;
      const Token ident = next_significant(t);
      if (!ident.is(TokenType::Ident) || ident.value.empty() || ident.value[0] == '-') return std::nullopt;
      return from_n_part(t, 1, ident.value);
    }
    default:
      return std::nullopt;
  }
}

std::optional<AnPlusB> parse_an_plus_b(std::string_view text) {
  Tokenizer t(text);
  auto result = parse_an_plus_b(t);
  if (!result || !peek_non_trivia(t).is(TokenType::EndOfInput)) return std::nullopt;
  return result;
}

}  // namespace morvane::css
