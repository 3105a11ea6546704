/*
 * Builds a one-line text for a token: the kind name first, then whatever payload the token's type
 * calls for. Text payloads go through one escaping helper, so quotes and control characters from
 * the stylesheet cannot break the surrounding quoting. Numeric payloads share a helper that leaves
 * its brace open, which lets a dimension add its unit before the caller closes it. All helpers
 * append to the string owned by debug_string(), and no state outlives a call.
 */
#include "css/token_debug.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace morvane::css {

namespace {

// Appends `text` with backslash escapes for `quote`, backslashes and
// control characters.
void append_escaped(std::string& out, std::string_view text, char quote) {
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the `< 0x20` test below,
    // so the comparisons use the unsigned value.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Only the enclosing quote is escaped: an apostrophe stays bare inside double quotes.
        if (c == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += ch;
        } else if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          // Bytes from 0x80 up are copied as they are, which keeps multi-byte UTF-8 sequences
          // whole.
          out += ch;
        }
    }
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text, '"');
  out += '"';
}

// Shortest round-trip form in plain decimal notation (never an exponent),
// with ".0" on whole numbers.
void append_float(std::string& out, double v) {
  // NaN and infinities must return early, since their text has no point and would otherwise gain a
  // ".0".
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  // Room for the longest fixed form: 309 integer digits, or a denormal's
  // 324 fraction digits, plus sign and point.
  char buf[400];
  auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  out += text;
  // 5 is written as "5" and becomes "5.0"; 0.5 already has its point.
  if (text.find('.') == std::string_view::npos) out += ".0";
}

void append_numeric(std::string& out, const Token& t, const char* value_field, double value) {
  out += " { has_sign: ";
  out += t.has_sign ? "true" : "false";
  out += ", ";
  out += value_field;
  out += ": ";
  append_float(out, value);
  out += ", int_value: ";
  // Depends on how the number was spelled, not on its value: `5` gives Some(5), while `5.0` and
  // `5e0` give None.
  if (t.is_integer) {
    // The tokenizer saturates integers to 32 bits, so the longest text is the 11 characters of
    // -2147483648.
    char buf[16];
    auto result = std::to_chars(buf, buf + sizeof buf, t.int_value);
    out += "Some(";
    out.append(buf, result.ptr);
    out += ')';
  } else {
    out += "None";
  }
}

}  // namespace

const char* kind_name(TokenType type) noexcept {
  switch (type) {
    case TokenType::Ident: return "Ident";
    case TokenType::Function: return "Function";
    case TokenType::AtKeyword: return "AtKeyword";
    case TokenType::Hash: return "Hash";
    case TokenType::IDHash: return "IDHash";
    case TokenType::QuotedString: return "QuotedString";
    case TokenType::BadString: return "BadString";
    case TokenType::UnquotedUrl: return "UnquotedUrl";
    case TokenType::BadUrl: return "BadUrl";
    case TokenType::Delim: return "Delim";
    case TokenType::Number: return "Number";
    case TokenType::Percentage: return "Percentage";
    case TokenType::Dimension: return "Dimension";
    case TokenType::WhiteSpace: return "WhiteSpace";
    case TokenType::Comment: return "Comment";
    case TokenType::CDO: return "CDO";
    case TokenType::CDC: return "CDC";
    case TokenType::Colon: return "Colon";
    case TokenType::Semicolon: return "Semicolon";
    case TokenType::Comma: return "Comma";
    case TokenType::IncludeMatch: return "IncludeMatch";
    case TokenType::DashMatch: return "DashMatch";
    case TokenType::PrefixMatch: return "PrefixMatch";
    case TokenType::SuffixMatch: return "SuffixMatch";
    case TokenType::SubstringMatch: return "SubstringMatch";
    case TokenType::ParenthesisBlock: return "ParenthesisBlock";
    case TokenType::SquareBracketBlock: return "SquareBracketBlock";
    case TokenType::CurlyBracketBlock: return "CurlyBracketBlock";
    case TokenType::CloseParenthesis: return "CloseParenthesis";
    case TokenType::CloseSquareBracket: return "CloseSquareBracket";
    case TokenType::CloseCurlyBracket: return "CloseCurlyBracket";
    case TokenType::EndOfInput: return "EndOfInput";
  }
  // Reached only for a value that matches no enumerator.
  return "EndOfInput";
}

std::string debug_string(const Token& t) {
  std::string out = kind_name(t.type);
  switch (t.type) {
    case TokenType::Ident:
    case TokenType::Function:
    case TokenType::AtKeyword:
    case TokenType::Hash:
    case TokenType::IDHash:
    case TokenType::QuotedString:
    case TokenType::BadString:
    case TokenType::UnquotedUrl:
    case TokenType::BadUrl:
    case TokenType::WhiteSpace:
    case TokenType::Comment:
      out += '(';
      // The value comes without its delimiters: `rgb(` renders as `Function("rgb")`, `#fff`
      // without its "#".
      append_quoted(out, t.value);
      out += ')';
      break;
    case TokenType::Delim:
      out += "('";
      // The view has an explicit length of one, so no terminator is needed; a lone backslash
      // renders as `Delim('\\')`.
      append_escaped(out, std::string_view(&t.delim, 1), '\'');
      out += "')";
      break;
    case TokenType::Number:
      append_numeric(out, t, "value", t.number);
      out += " }";
      break;
    case TokenType::Percentage:
      // Only this field is scaled: `50%` shows unit_value 0.5 but int_value Some(50).
      append_numeric(out, t, "unit_value", t.number / 100.0);
      out += " }";
      break;
    case TokenType::Dimension:
      append_numeric(out, t, "value", t.number);
      out += ", unit: ";
      append_quoted(out, t.unit);
      out += " }";
      break;
    // A type with a payload must get its own case above, or it prints as a bare name.
    default: break;
  }
  return out;
}

}  // namespace morvane::css
