#include "lib/apply_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "base/hash.h"
#include "base/internal_error.h"
#include "css/required_names.h"
#include "css/selector_parser.h"
#include "html/iter/select.h"

namespace morvane {

namespace {

// A rule's declarations as they act on an element: per property, in the
// order of first appearance, the one that wins within the rule. All of them
// apply with the same specificity, so the later one wins unless only the
// earlier is important; applying the winner alone leaves every map as
// applying them all in turn would (the precedence rule is a maximum, ties to
// the later one).
class RuleDeclarations {
 public:
  explicit RuleDeclarations(const StyleMap& styles) : slot_(styles.property_count()) {}

  // The winners of declarations [start, end), each with its importance bit.
  std::span<const StyleEntry> of(const StyleMap& styles, const std::vector<std::uint8_t>& important,
                                 std::size_t start, std::size_t end) {
    winners_.clear();
    ++stamp_;
    for (std::size_t d = start; d < end; ++d) {
      const auto declaration = static_cast<std::uint32_t>(d);
      const StyleEntry entry{declaration, important[d] ? StyleEntry::kImportant : 0};
      Slot& slot = slot_[styles.property_of(declaration)];
      if (slot.stamp != stamp_) {
        slot = Slot{stamp_, static_cast<std::uint32_t>(winners_.size())};
        winners_.push_back(entry);
      } else if (entry.weight >= winners_[slot.index].weight) {
        winners_[slot.index] = entry;
      }
    }
    return winners_;
  }

 private:
  struct Slot {
    std::uint64_t stamp = 0;
    std::uint32_t index = 0;
  };
  std::vector<Slot> slot_;  // by property
  std::uint64_t stamp_ = 0;
  std::vector<StyleEntry> winners_;
};

// Records a rule's winners for one element with the specificity of the
// piece that matched: importance first, then the higher (or equal, since
// later wins) specificity. `piece` numbers the selector piece, so that the
// elements it is first to style share their entries.
void apply(StyleMap& styles, std::uint32_t map, std::span<const StyleEntry> winners, css::Specificity specificity,
           std::uint64_t piece) {
  if (styles.size_of(map) == 0) {
    // The winners name distinct properties: nothing to look up.
    styles.assign(map, winners, specificity, piece);
    return;
  }
  for (const StyleEntry& w : winners) {
    const StyleEntry entry{w.declaration, w.weight | specificity};
    const std::uint32_t position = styles.position_of(map, styles.property_of(w.declaration));
    if (position == StyleMap::kAbsent) {
      styles.push(map, entry);
    } else if (entry.weight >= styles.entry(map, position).weight) {
      styles.replace(map, position, entry);
    }
  }
}

// Whether an element can be what `required` names: carry the class, the id
// or the local name, or be in the state.
bool can_be(const css::RequiredName& required, const html::Document& document, html::SelectorCaches& caches) {
  const html::ElementIndex& index = caches.index();
  using Kind = css::RequiredName::Kind;
  switch (required.kind) {
    case Kind::Class:
      return !index.with_class(required.name, base::hash_text(required.name)).empty();
    case Kind::Id:
      return !index.with_id(required.name, base::hash_text(required.name)).empty();
    case Kind::LocalName:
      // A name with upper case letters also matches by its lower-case form.
      if (std::any_of(required.name.begin(), required.name.end(), base::is_ascii_upper)) return true;
      if (const std::uint32_t handle = caches.name_handles().of(required.name, document); handle != css::kUnresolvedName)
        return !index.with_local_name(html::Atom{handle}).empty();
      return false;
    case Kind::PseudoClass: {
      // Only the link pseudo-classes ever match; no other state is known.
      const std::optional<css::PseudoClass> state = css::system_pseudo_class_named(required.name);
      return !state || *state == css::PseudoClass::AnyLink || *state == css::PseudoClass::Link;
    }
  }
  return true;
}

// Whether the selector text requires what no element of the document is:
// then it matches nothing, and is not worth parsing.
bool requires_the_impossible(std::string_view selector, const html::Document& document,
                             html::SelectorCaches& caches) {
  css::RequiredNames names(selector);
  while (const std::optional<css::RequiredName> required = names.next()) {
    if (!can_be(*required, document, caches)) return true;
  }
  return false;
}

}  // namespace

StyleMap apply_rules(const html::Document& document, const css::ParsedStylesheet& stylesheet) {
  const auto& declarations = stylesheet.declarations;
  StyleMap styles(declarations);
  if (stylesheet.rules.empty()) return styles;
  styles.reserve(document.elements.size(), document.nodes.size());

  // Importance is a property of the declaration, not of the element: decide
  // it once instead of once per matched element.
  std::vector<std::uint8_t> important(declarations.size());
  for (std::size_t i = 0; i < declarations.size(); ++i) important[i] = is_important_value(declarations[i].value);

  RuleDeclarations rule_declarations(styles);
  html::SelectorCaches caches(document);
  std::uint64_t pieces = 0;
  for (const css::StyleRule& rule : stylesheet.rules) {
    check_invariant(rule.declarations_start <= rule.declarations_end && rule.declarations_end <= declarations.size(),
                    "Invalid substring");
    std::span<const StyleEntry> winners;
    bool winners_known = false;
    const std::string_view text = rule.selector_text;
    // Split at every comma, whatever encloses it; each piece is parsed on
    // its own and a piece that fails to parse is dropped.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view piece = text.substr(start, comma - start);
      start = comma + 1;
      if (piece.empty() || requires_the_impossible(piece, document, caches)) continue;
      auto selection = html::select(document, piece, caches);
      if (!selection) continue;
      const css::Specificity specificity = selection->specificity();
      ++pieces;
      while (auto element = selection->next()) {
        if (!winners_known) {
          winners = rule_declarations.of(styles, important, rule.declarations_start, rule.declarations_end);
          winners_known = true;
        }
        apply(styles, styles.map_of(element->node_id()), winners, specificity, pieces);
      }
    }
  }
  return styles;
}

}  // namespace morvane
