// Fuzz target: the stylesheet parser in both modes and the declaration-list
// parser over arbitrary bytes. Checks the structural invariants on the way,
// and that reading plain blocks straight from the text gives what reading
// every block by the tokenizer gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "css/declaration_list.h"
#include "css/stylesheet.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The rules' declaration ranges must tile the declarations in order, without gaps or overlaps.
// With five declarations, [0,2), [2,2), [2,5) passes, while [0,2), [3,5) aborts at the second rule
// because its start is not 2.
void check_sheet(const morvane::css::ParsedStylesheet& sheet, std::string_view text) {
  std::size_t next = 0;
  for (const auto& rule : sheet.rules) {
    check(rule.declarations_start == next && rule.declarations_start <= rule.declarations_end);
    check(rule.declarations_end <= sheet.declarations.size());
    // Compares addresses, not characters: the selector must be a view into the input itself, so a
    // copy with equal text fails. An empty view at the very end passes.
    check(rule.selector_text.data() >= text.data() &&
          rule.selector_text.data() + rule.selector_text.size() <= text.data() + text.size());
    next = rule.declarations_end;
  }
  // Catches trailing declarations that belong to no rule, and any declaration at all when there
  // are no rules.
  check(next == sheet.declarations.size());
  for (const auto& d : sheet.declarations) {
    check(d.value.data() >= text.data() && d.value.data() + d.value.size() <= text.data() + text.size());
  }
}

// Selectors and values must match by position as well as length, so equal text found elsewhere in
// the input counts as a difference. Names and the at-rules text are compared by content.
void check_same(const morvane::css::ParsedStylesheet& a, const morvane::css::ParsedStylesheet& b) {
  // Equal sizes come first, since the loops index b by a's counts.
  check(a.rules.size() == b.rules.size() && a.declarations.size() == b.declarations.size());
  for (std::size_t i = 0; i < a.rules.size(); ++i) {
    check(a.rules[i].selector_text.data() == b.rules[i].selector_text.data() &&
          a.rules[i].selector_text.size() == b.rules[i].selector_text.size());
    check(a.rules[i].declarations_start == b.rules[i].declarations_start &&
          a.rules[i].declarations_end == b.rules[i].declarations_end);
  }
  for (std::size_t i = 0; i < a.declarations.size(); ++i) {
    check(a.declarations[i].name == b.declarations[i].name);
    check(a.declarations[i].value.data() == b.declarations[i].value.data() &&
          a.declarations[i].value.size() == b.declarations[i].value.size());
  }
  check(a.at_rules_text == b.at_rules_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using morvane::css::BlockReading;
  const auto sheet = morvane::css::parse_stylesheet(text, false, true);
  check_sheet(sheet, text);
  check_same(sheet, morvane::css::parse_stylesheet(text, false, true, morvane::css::PseudoRules::Drop, BlockReading::TokensOnly));
  const auto keeping = morvane::css::parse_stylesheet(text, true, true);
  check_sheet(keeping, text);
  check_same(keeping, morvane::css::parse_stylesheet(text, true, true, morvane::css::PseudoRules::Drop, BlockReading::TokensOnly));
  // This flag combination gets the structural checks only, with no second reading to compare.
  check_sheet(morvane::css::parse_stylesheet(text, true, false), text);
  auto parser = morvane::css::parse_declaration_list(text);
  // An error is an item like the others and does not end the loop; only an empty result does.
  while (auto item = parser.next()) {
    // The message is built only to run its formatting on arbitrary errors.
    if (auto* error = std::get_if<morvane::css::CssSyntaxError>(&*item)) (void)message(*error);
  }
  return 0;
}
