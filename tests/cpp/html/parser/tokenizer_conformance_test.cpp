// Runs the html5lib tokenizer suite: every .test file, every initial state a
// case lists, tokens compared in the suite's JSON form (errors are ignored).
// Outcomes go through the shared conformance harness under the suite name
// "html5lib-tokenizer".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "html/parser/tokenizer.h"
#include "support/conformance.h"

namespace morvane::html {
namespace {

using nlohmann::json;

constexpr std::string_view kSuite = "html5lib-tokenizer";

// MORVANE_SHARED_DIR has to be defined by the build as a string that a path can be made from.
std::filesystem::path suite_dir() {
  return std::filesystem::path(MORVANE_SHARED_DIR) / "conformance" / "html5lib" / "tokenizer";
}

// The suite's second round of unescaping: each \uHHHH (pairs joined).
std::string unescape(const std::string& s) {
  std::string out;
  auto hex4 = [&](std::size_t i) -> std::optional<std::uint32_t> {
    // The length test comes first and keeps the reads below in range; i may equal s.size() when
    // the second half of a pair is looked for at the end.
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = s[k];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      // Setting bit 0x20 turns an upper-case letter into lower case, so 'A' and 'a' both give 10.
      v = v * 16 + static_cast<std::uint32_t>(
                       std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto cp = hex4(i);
    if (!cp) {
      out.push_back(s[i++]);
      continue;
    }
    i += 6;
    std::uint32_t value = *cp;
    if (value >= 0xD800 && value <= 0xDBFF) {
      if (const auto low = hex4(i); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      }
    }
    // A lone surrogate gets its (ill-formed) three-byte form, which the
    // tokenizer's input preprocessing turns into U+FFFD.
    base::append_utf8(out, value);
  }
  return out;
}

// Object keys are unescaped too, because attribute names are keys in the expected output. Numbers,
// booleans and null pass through unchanged.
json unescape_all(const json& j) {
  if (j.is_string()) return unescape(j.get<std::string>());
  if (j.is_array()) {
    json out = json::array();
    for (const auto& e : j) out.push_back(unescape_all(e));
    return out;
  }
  if (j.is_object()) {
    json out = json::object();
    for (const auto& [k, v] : j.items()) out[unescape(k)] = unescape_all(v);
    return out;
  }
  return j;
}

std::optional<TokenizerState> state_named(const std::string& name) {
  static const std::map<std::string, TokenizerState> kStates = {
      {"Data state", TokenizerState::Data},
      {"PLAINTEXT state", TokenizerState::PlainText},
      {"RCDATA state", TokenizerState::RcData},
      {"RAWTEXT state", TokenizerState::RawText},
      {"Script data state", TokenizerState::ScriptData},
      {"CDATA section state", TokenizerState::CdataSection},
  };
  const auto it = kStates.find(name);
  if (it == kStates.end()) return std::nullopt;
  return it->second;
}

// Keeps a missing doctype field (null) apart from an empty one (""), which the suite treats as
// different results.
json optional_text(const std::optional<std::string_view>& v) {
  return v ? json(std::string(*v)) : json(nullptr);
}

// Our tokens in the suite's form, adjacent characters merged.
json tokenize(const std::string& input, TokenizerState state,
              const std::optional<std::string>& last_start_tag) {
  Tokenizer tokenizer(input);
  tokenizer.set_state(state);
  // Must be set before the first token is read: in the RCDATA, RAWTEXT and script data states an
  // end tag counts only if its name matches the last start tag.
  if (last_start_tag) tokenizer.set_last_start_tag(*last_start_tag);
  json out = json::array();
  std::string text;
  auto flush_text = [&] {
    if (text.empty()) return;
    out.push_back(json::array({"Character", text}));
    text.clear();
  };
  for (;;) {
    const Token& t = tokenizer.next_token();
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::NullCharacter:
        text.append(t.text);
        // Continues the outer loop without flushing, which is how neighbouring character tokens
        // end up in one entry.
        continue;
      case TokenType::EndOfFile:
        flush_text();
        return out;
      default:
        break;
    }
    // Pending text goes out before the tag, comment or doctype that ended it, to keep the source
    // order.
    flush_text();
    switch (t.type) {
      case TokenType::Doctype:
        // The suite's last field says whether the doctype is correct, the opposite of
        // force_quirks.
        out.push_back(json::array({"DOCTYPE", optional_text(t.doctype_name), optional_text(t.public_id),
                                   optional_text(t.system_id), !t.force_quirks}));
        break;
      case TokenType::StartTag: {
        json attrs = json::object();
        // A JSON object, as in the suite, so attribute order is not compared.
        for (const auto& a : t.attributes) attrs[a.name] = a.value;
        json tag = json::array({"StartTag", std::string(t.tag_name), attrs});
        // The fourth entry exists only for self-closing tags; adding false otherwise would make
        // the arrays unequal.
        if (t.self_closing) tag.push_back(true);
        out.push_back(std::move(tag));
        break;
      }
      case TokenType::EndTag:
        out.push_back(json::array({"EndTag", std::string(t.tag_name)}));
        break;
      case TokenType::Comment:
        out.push_back(json::array({"Comment", std::string(t.text)}));
        break;
      default:
        break;
    }
  }
}

// Output is escaped to ASCII, and ill-formed UTF-8 is replaced; the default handler would throw
// while a failure is being reported.
std::string show(const json& j) { return j.dump(-1, ' ', true, json::error_handler_t::replace); }

TEST(TokenizerConformance, Html5libSuite) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(suite_dir()))
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  // Directory iteration has no defined order, so sorting keeps the order of groups the same
  // between runs.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no .test files in " << suite_dir();

  test_support::ConformanceRun run{std::string(kSuite)};
  for (const auto& file : files) {
    run.group(file.filename().string());
    std::ifstream in(file);
    const json doc = json::parse(in);
    // A file without "tests" holds its cases under the other key.
    const json& tests = doc.contains("tests") ? doc["tests"] : doc["xmlViolationTests"];
    for (std::size_t index = 0; index < tests.size(); ++index) {
      const json& test = tests[index];
      const bool double_escaped = test.value("doubleEscaped", false);
      std::string input = test["input"].get<std::string>();
      json expected = test["output"];
      // Input and expected output are unescaped together; doing only one would compare different
      // texts.
      if (double_escaped) {
        input = unescape(input);
        expected = unescape_all(expected);
      }
      std::optional<std::string> last_start_tag;
      if (test.contains("lastStartTag")) last_start_tag = test["lastStartTag"].get<std::string>();
      const json states = test.value("initialStates", json::array({"Data state"}));
      for (const auto& state_name : states) {
        // For example "x.test#0 (Data state)". The number is the case's zero-based position in its
        // file, and the state keeps runs of one case apart.
        const std::string id = file.filename().string() + "#" + std::to_string(index) + " (" +
                               state_name.get<std::string>() + ")";
        const auto state = state_named(state_name.get<std::string>());
        ASSERT_TRUE(state) << id << ": unknown initial state";
        const json actual = tokenize(input, *state, last_start_tag);
        // The message is passed as a callable, so its text need not be built for each passing
        // case.
        run.check(id, actual == expected, [&] {
          return test["description"].get<std::string>() + "\n  input:    " + show(json(input)) +
                 "\n  expected: " + show(expected) + "\n  actual:   " + show(actual);
        });
      }
    }
  }
  run.finish();
}

}  // namespace
}  // namespace morvane::html
