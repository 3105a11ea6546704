#include "lib/apply_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/internal_error.h"
#include "html/iter/select.h"

namespace morvane {

namespace {

// Records one declaration for one element: importance first, then the
// higher (or equal, since later wins) specificity.
inline void apply_declaration(ElementStyleMap& map, std::string_view name, std::string_view value, bool important,
                              css::Specificity specificity) {
  StyleEntry* old = map.find(name);
  if (old == nullptr) {
    map.push(name, StyleEntry{specificity, value, important});
    return;
  }
  if (important != old->important) {
    if (!important) return;
  } else if (specificity < old->specificity) {
    return;
  }
  old->specificity = specificity;
  old->value = value;
  old->important = important;
}

}  // namespace

StyleMap apply_rules(const html::Document& document, const css::ParsedStylesheet& stylesheet) {
  StyleMap styles(std::max<std::size_t>(16, document.elements.size()));
  if (stylesheet.rules.empty()) return styles;

  const auto& declarations = stylesheet.declarations;
  // Importance is a property of the declaration, not of the element: decide
  // it once instead of once per matched element.
  std::vector<std::uint8_t> important(declarations.size());
  for (std::size_t i = 0; i < declarations.size(); ++i) important[i] = is_important_value(declarations[i].value);

  html::SelectorCaches caches(document);
  for (const css::StyleRule& rule : stylesheet.rules) {
    check_invariant(rule.declarations_start <= rule.declarations_end && rule.declarations_end <= declarations.size(),
                    "Invalid substring");
    const std::size_t count = rule.declarations_end - rule.declarations_start;
    const std::string_view text = rule.selector_text;
    // Split at every comma, whatever encloses it; each piece is parsed on
    // its own and a piece that fails to parse is dropped.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view piece = text.substr(start, comma - start);
      start = comma + 1;
      if (piece.empty()) continue;
      auto selection = html::select(document, piece, caches);
      if (!selection) continue;
      const css::Specificity specificity = selection->specificity();
      while (auto element = selection->next()) {
        ElementStyleMap& map = styles.get_or_insert(element->node_id(), count + 4);
        for (std::size_t i = rule.declarations_start; i < rule.declarations_end; ++i)
          apply_declaration(map, declarations[i].name, declarations[i].value, important[i] != 0, specificity);
      }
    }
  }
  return styles;
}

}  // namespace morvane
