// Fuzz target: the stylesheet parser in both modes and the declaration-list
// parser over arbitrary bytes. Checks the structural invariants on the way.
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

void check_sheet(const morvane::css::ParsedStylesheet& sheet, std::string_view text) {
  std::size_t next = 0;
  for (const auto& rule : sheet.rules) {
    check(rule.declarations_start == next && rule.declarations_start <= rule.declarations_end);
    check(rule.declarations_end <= sheet.declarations.size());
    check(rule.selector_text.data() >= text.data() &&
          rule.selector_text.data() + rule.selector_text.size() <= text.data() + text.size());
    next = rule.declarations_end;
  }
  check(next == sheet.declarations.size());
  for (const auto& d : sheet.declarations) {
    check(d.value.data() >= text.data() && d.value.data() + d.value.size() <= text.data() + text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_sheet(morvane::css::parse_stylesheet(text, false, true), text);
  check_sheet(morvane::css::parse_stylesheet(text, true, true), text);
  check_sheet(morvane::css::parse_stylesheet(text, true, false), text);
  auto parser = morvane::css::parse_declaration_list(text);
  while (auto item = parser.next()) {
    if (auto* error = std::get_if<morvane::css::CssSyntaxError>(&*item)) (void)message(*error);
  }
  return 0;
}
