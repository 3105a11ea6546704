// The css-parsing-tests suites, run against the tokenizer, the rule-list
// reader, the declaration-list parser and parse_stylesheet. Results are
// mapped to the suite's JSON form and checked through the shared conformance
// harness, one run per data file (case ids are <file>:<index>).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "css/declaration_list.h"
#include "css/parser_input.h"
#include "css/rule_list.h"
#include "css/stylesheet.h"
#include "css/tokenizer.h"
#include "support/conformance.h"

namespace morvane::css {
namespace {

using nlohmann::json;

constexpr char kSuite[] = "css-parsing-tests";

json load(const std::string& file) {
  std::ifstream in(std::string(MORVANE_SHARED_DIR) + "/conformance/css-parsing-tests/" + file);
  EXPECT_TRUE(in) << "missing suite file " << file;
  return json::parse(in);
}

// JSON equality with numbers compared as doubles (the suite writes 12 for
// 12.0).
bool same(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.get<double>(), y = b.get<double>();
    return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// --- Token stream to component values --------------------------------------

json numeric(const char* kind, const Token& t) {
  json j = json::array({kind, std::string(t.value), t.number, t.is_integer ? "integer" : "number"});
  if (t.type == TokenType::Dimension) j.push_back(std::string(t.unit));
  return j;
}

// Appends one token's JSON to `out` (most tokens give one item, unterminated
// strings and URLs an extra error item, comments nothing).
void append_token(json& out, const Token& t) {
  switch (t.type) {
    case TokenType::Ident: out.push_back({"ident", std::string(t.value)}); break;
    case TokenType::AtKeyword: out.push_back({"at-keyword", std::string(t.value)}); break;
    case TokenType::Hash: out.push_back({"hash", std::string(t.value), "unrestricted"}); break;
    case TokenType::IDHash: out.push_back({"hash", std::string(t.value), "id"}); break;
    case TokenType::QuotedString:
      out.push_back({"string", std::string(t.value)});
      if (t.unterminated) out.push_back({"error", "eof-in-string"});
      break;
    case TokenType::BadString: out.push_back({"error", "bad-string"}); break;
    case TokenType::UnquotedUrl:
      out.push_back({"url", std::string(t.value)});
      if (t.unterminated) out.push_back({"error", "eof-in-url"});
      break;
    case TokenType::BadUrl: out.push_back({"error", "bad-url"}); break;
    case TokenType::Delim: out.push_back(std::string(1, t.delim)); break;
    case TokenType::Number: out.push_back(numeric("number", t)); break;
    case TokenType::Percentage: out.push_back(numeric("percentage", t)); break;
    case TokenType::Dimension: out.push_back(numeric("dimension", t)); break;
    case TokenType::WhiteSpace: out.push_back(" "); break;
    case TokenType::Comment: break;
    default: out.push_back(std::string(t.source)); break;  // CDO, CDC, ":", ";", ",", matches
  }
}

const char* block_name(TokenType opener) {
  switch (opener) {
    case TokenType::ParenthesisBlock: return "()";
    case TokenType::SquareBracketBlock: return "[]";
    default: return "{}";
  }
}

// Builds component values from tokens, with blocks on an explicit stack.
class ComponentBuilder {
 public:
  ComponentBuilder() { stack_.push_back({TokenType::EndOfInput, json::array()}); }

  void add(const Token& t) {
    if (t.opens_block()) {
      json block = t.type == TokenType::Function ? json::array({"function", std::string(t.value)})
                                                 : json::array({block_name(t.type)});
      stack_.push_back({closing_token(t.type), std::move(block)});
      return;
    }
    if (t.type == TokenType::CloseParenthesis || t.type == TokenType::CloseSquareBracket ||
        t.type == TokenType::CloseCurlyBracket) {
      if (stack_.size() > 1 && stack_.back().closer == t.type) {
        close_one();
      } else {
        stack_.back().items.push_back({"error", std::string(t.source)});
      }
      return;
    }
    append_token(stack_.back().items, t);
  }
  // Whether only the top level is open (the last value is complete).
  [[nodiscard]] bool at_top() const { return stack_.size() == 1; }
  json finish() {
    while (stack_.size() > 1) close_one();
    return std::move(stack_.back().items);
  }

 private:
  struct Level {
    TokenType closer;
    json items;
  };
  void close_one() {
    json done = std::move(stack_.back().items);
    stack_.pop_back();
    stack_.back().items.push_back(std::move(done));
  }
  std::vector<Level> stack_;
};

json component_values(std::string_view text) {
  Tokenizer tokenizer(text);
  ComponentBuilder builder;
  for (Token t = tokenizer.next(); t.type != TokenType::EndOfInput; t = tokenizer.next()) builder.add(t);
  return builder.finish();
}

json one_component_value(std::string_view text) {
  Tokenizer tokenizer(text);
  Token t = tokenizer.next();
  while (t.is_trivia()) t = tokenizer.next();
  if (t.type == TokenType::EndOfInput) return {"error", "empty"};
  ComponentBuilder builder;
  builder.add(t);
  while (!builder.at_top()) {
    t = tokenizer.next();
    if (t.type == TokenType::EndOfInput) break;
    builder.add(t);
  }
  json value = builder.finish();
  t = tokenizer.next();
  while (t.is_trivia()) t = tokenizer.next();
  if (t.type != TokenType::EndOfInput) return {"error", "extra-input"};
  // An unterminated string or URL at the end adds its error item.
  return value.size() == 1 ? value[0] : value;
}

bool only_trivia(std::string_view text) {
  Tokenizer tokenizer(text);
  for (Token t = tokenizer.next(); t.type != TokenType::EndOfInput; t = tokenizer.next())
    if (!t.is_trivia()) return false;
  return true;
}

// --- Declarations ----------------------------------------------------------

// The suite's declaration form. Our value is the raw text; the suite strips
// a trailing "!important" (any case, whitespace and comments allowed) into a
// flag, so the comparison does the same to our value's component values.
json declaration_json(std::string_view name, std::string_view value) {
  json cv = component_values(value);
  bool important = false;
  auto last_non_space = [&](std::size_t end) -> std::ptrdiff_t {
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(end) - 1; i >= 0; --i)
      if (cv[static_cast<std::size_t>(i)] != " ") return i;
    return -1;
  };
  std::ptrdiff_t ident = last_non_space(cv.size());
  if (ident >= 0 && cv[ident].is_array() && cv[ident][0] == "ident" &&
      base::equals_ignoring_ascii_case(cv[ident][1].get<std::string>(), "important")) {
    std::ptrdiff_t bang = last_non_space(static_cast<std::size_t>(ident));
    if (bang >= 0 && cv[bang] == "!") {
      important = true;
      cv.erase(cv.begin() + bang, cv.end());
    }
  }
  return {"declaration", std::string(name), cv, important};
}

json declaration_list(std::string_view text) {
  json out = json::array();
  DeclarationListParser parser(text);
  while (auto item = parser.next()) {
    if (auto* d = std::get_if<Declaration>(&*item)) {
      out.push_back(declaration_json(d->name, d->value));
    } else {
      out.push_back({"error", "invalid"});
    }
  }
  return out;
}

json one_declaration(std::string_view text) {
  if (only_trivia(text)) return {"error", "empty"};
  json items = declaration_list(text);
  if (items.size() != 1 || items[0][0] != "declaration") return {"error", "invalid"};
  return items[0];
}

// --- Rules -----------------------------------------------------------------

// Accepts every rule and records it in the suite's form, from the texts
// that `exhaust` returns.
struct Recorder {
  using Item = json;
  struct AtPrelude {
    std::string_view name;
    std::string_view prelude;
  };
  using QualifiedPrelude = std::string_view;

  std::expected<AtPrelude, ParseError> at_rule_prelude(std::string_view name, std::size_t, ParserInput& in) {
    return AtPrelude{name, exhaust(in)};
  }
  std::expected<Item, ParseError> at_rule_without_block(AtPrelude&& p, std::size_t) {
    return json::array({"at-rule", std::string(p.name), component_values(p.prelude), nullptr});
  }
  std::expected<Item, ParseError> at_rule_block(AtPrelude&& p, std::size_t, ParserInput& in) {
    return json::array({"at-rule", std::string(p.name), component_values(p.prelude), component_values(exhaust(in))});
  }
  std::expected<QualifiedPrelude, ParseError> qualified_prelude(std::size_t, ParserInput& in) { return exhaust(in); }
  std::expected<Item, ParseError> qualified_block(QualifiedPrelude&& p, std::size_t, ParserInput& in) {
    return json::array({"qualified rule", component_values(p), component_values(exhaust(in))});
  }
};

json rule_list(std::string_view text) {
  ParserInput input(text);
  Recorder recorder;
  RuleListReader reader(input, recorder);
  json out = json::array();
  while (auto item = reader.next()) out.push_back(*item ? **item : json::array({"error", "invalid"}));
  return out;
}

json one_rule(std::string_view text) {
  ParserInput input(text);
  Recorder recorder;
  RuleListReader reader(input, recorder);
  auto item = reader.next();
  if (!item) return {"error", "empty"};
  if (input.next() != nullptr) return {"error", "extra-input"};
  return *item ? **item : json::array({"error", "invalid"});
}

// The stylesheet through parse_stylesheet with at-rules kept: its rules'
// selector texts must be the suite's qualified-rule preludes, and its kept
// text, read again, must hold the suite's block at-rules. Anything else in
// the expectation (errors, at-rules without a block) is dropped by design.
bool stylesheet_matches(std::string_view text, const json& expected, std::string& got_text) {
  json want_preludes = json::array();
  json want_at_rules = json::array();
  for (const json& item : expected) {
    if (item[0] == "qualified rule") want_preludes.push_back(item[1]);
    if (item[0] == "at-rule" && !item[3].is_null()) want_at_rules.push_back(item);
  }
  ParsedStylesheet sheet = parse_stylesheet(text, true, true);
  json got_preludes = json::array();
  for (const StyleRule& r : sheet.rules) got_preludes.push_back(component_values(r.selector_text));
  json got_at_rules = rule_list(sheet.at_rules_text.value_or(""));
  got_text = "preludes " + got_preludes.dump() + ", kept at-rules " + got_at_rules.dump();
  return same(got_preludes, want_preludes) && same(got_at_rules, want_at_rules);
}

// --- Harness ---------------------------------------------------------------

// The data files, each run by a test of its own below.
constexpr std::string_view kFiles[] = {
    "component_value_list.json", "one_component_value.json", "declaration_list.json", "one_declaration.json",
    "rule_list.json",            "one_rule.json",            "stylesheet.json",
};

template <class F>
void run_suite(const std::string& file, F&& parse) {
  test_support::ConformanceRun run(kSuite, file + ":");
  json cases = load(file);
  for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
    const std::string input = cases[i].get<std::string>();
    std::string got;
    const bool ok = parse(input, cases[i + 1], got);
    run.check(file + ":" + std::to_string(i / 2), ok, [&] {
      return "  input:    " + json(input).dump() + "\n  expected: " + cases[i + 1].dump() + "\n  got:      " + got;
    });
  }
  run.finish();
}

template <class F>
auto compare_with(F f) {
  return [f](const std::string& input, const json& expected, std::string& got) {
    json result = f(input);
    got = result.dump();
    return same(result, expected);
  };
}

// Each run checks the listed cases of its own file; a listed case of a file
// that no run reads would go unchecked.
TEST(CssParsingTests, KnownFailuresNameSuiteFiles) {
  for (const auto& [id, reason] : test_support::known_failures(kSuite)) {
    const std::string_view file = std::string_view(id).substr(0, id.find(':'));
    EXPECT_NE(std::find(std::begin(kFiles), std::end(kFiles), file), std::end(kFiles))
        << kSuite << " known failure " << id << " names no data file of the suite";
  }
}

TEST(CssParsingTests, ComponentValueList) { run_suite("component_value_list.json", compare_with(component_values)); }
TEST(CssParsingTests, OneComponentValue) { run_suite("one_component_value.json", compare_with(one_component_value)); }
TEST(CssParsingTests, DeclarationList) { run_suite("declaration_list.json", compare_with(declaration_list)); }
TEST(CssParsingTests, OneDeclaration) { run_suite("one_declaration.json", compare_with(one_declaration)); }
TEST(CssParsingTests, RuleList) { run_suite("rule_list.json", compare_with(rule_list)); }
TEST(CssParsingTests, OneRule) { run_suite("one_rule.json", compare_with(one_rule)); }
TEST(CssParsingTests, Stylesheet) {
  run_suite("stylesheet.json", [](const std::string& input, const json& expected, std::string& got) {
    json result = rule_list(input);
    std::string sheet_text;
    bool sheet_ok = stylesheet_matches(input, expected, sheet_text);
    got = "rule list " + result.dump() + "; parse_stylesheet: " + sheet_text;
    return same(result, expected) && sheet_ok;
  });
}

}  // namespace
}  // namespace morvane::css
