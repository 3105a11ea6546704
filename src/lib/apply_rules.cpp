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
#include "inliner/style_map_builder.h"
#include "lib/selection_memo.h"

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
  explicit RuleDeclarations(const StyleMapBuilder& styles) : slot_(styles.property_count()) {}

  // The winners of declarations [start, end), each with its importance bit.
  std::span<const StyleEntry> of(const StyleMapBuilder& styles, const std::vector<std::uint8_t>& important,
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
    case Kind::LocalName: {
      // A name with upper case letters also matches by its lower-case form.
      if (std::any_of(required.name.begin(), required.name.end(), base::is_ascii_upper)) return true;
      const std::uint32_t handle = caches.name_handles().of(required.name, document);
      return handle != css::kUnresolvedName && !index.with_local_name(html::Atom{handle}).empty();
    }
    case Kind::PseudoClass: {
      // Only the link pseudo-classes ever match; no other state is known.
      const std::optional<css::PseudoClass> state = css::system_pseudo_class_named(required.name);
      return !state || *state == css::PseudoClass::AnyLink || *state == css::PseudoClass::Link;
    }
  }
  return true;
}

// What a piece's required names tell before it is parsed.
struct PieceOutlook {
  bool impossible = false;  // it requires what no element of the document is
  // The class or id that the piece is on its own (white space around it
  // aside), which selects exactly the element index's list of it.
  std::optional<css::RequiredName> sole;
};

PieceOutlook outlook_of(std::string_view piece, const html::Document& document, html::SelectorCaches& caches) {
  css::RequiredNames names(piece);
  std::optional<css::RequiredName> first;
  std::size_t count = 0;
  while (const std::optional<css::RequiredName> required = names.next()) {
    if (!can_be(*required, document, caches)) return PieceOutlook{true, std::nullopt};
    if (count++ == 0) first = required;
  }
  if (count != 1 || (first->kind != css::RequiredName::Kind::Class && first->kind != css::RequiredName::Kind::Id))
    return {};
  // Nothing but the name, its "." or "#" and white space.
  constexpr std::string_view kWhiteSpace = " \t\n\r\f";
  const std::size_t start = static_cast<std::size_t>(first->name.data() - piece.data()) - 1;
  const std::size_t end = start + 1 + first->name.size();
  if (piece.find_first_not_of(kWhiteSpace) != start ||
      piece.find_first_not_of(kWhiteSpace, end) != std::string_view::npos)
    return {};
  return PieceOutlook{false, first};
}

}  // namespace

StyleMap apply_rules(const html::Document& document, const css::ParsedStylesheet& stylesheet) {
  const auto& declarations = stylesheet.declarations;
  StyleMapBuilder styles(declarations, document.nodes.size());
  if (stylesheet.rules.empty()) return std::move(styles).finish();

  // Importance is a property of the declaration, not of the element: decide
  // it once instead of once per matched element.
  std::vector<std::uint8_t> important(declarations.size());
  for (std::size_t i = 0; i < declarations.size(); ++i) important[i] = is_important_value(declarations[i].value);

  RuleDeclarations rule_declarations(styles);
  html::SelectorCaches caches(document);
  SelectionMemo memo(document.elements.size());
  for (const css::StyleRule& rule : stylesheet.rules) {
    check_invariant(rule.declarations_start <= rule.declarations_end && rule.declarations_end <= declarations.size(),
                    "Invalid substring");
    // Worked out once a piece of the rule has matched an element.
    std::optional<std::uint32_t> winners;
    auto application = [&](css::Specificity specificity) {
      if (!winners) {
        winners = styles.add_winners(
            rule_declarations.of(styles, important, rule.declarations_start, rule.declarations_end));
      }
      return styles.add_application(*winners, specificity);
    };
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
      const PieceOutlook outlook = outlook_of(piece, document, caches);
      if (outlook.impossible) continue;
      // A lone class or id, as many pieces are, selects exactly the
      // element index's list of it, in document order: what a selection of
      // it hands out.
      if (const std::optional<css::RequiredName>& sole = outlook.sole) {
        const bool is_class = sole->kind == css::RequiredName::Kind::Class;
        const std::uint64_t hash = base::hash_text(sole->name);
        const html::ElementIndex& index = caches.index();
        const html::ElementIndex::Positions positions =
            is_class ? index.with_class(sole->name, hash) : index.with_id(sole->name, hash);
        if (positions.empty()) continue;
        const std::uint32_t applied =
            application(is_class ? css::pack_specificity(0, 1, 0) : css::pack_specificity(1, 0, 0));
        for (const std::uint32_t position : positions) styles.apply(document.elements[position], applied);
        continue;
      }
      const std::uint64_t hash = base::hash_text(piece);
      if (const std::optional<SelectionMemo::Selection> earlier = memo.find(piece, hash)) {
        if (earlier->elements.empty()) continue;
        const std::uint32_t applied = application(earlier->specificity);
        for (const std::uint32_t node : earlier->elements) styles.apply(html::NodeId::new_(node), applied);
        continue;
      }
      auto selection = html::select(document, piece, caches);
      if (!selection) {
        // Remembered as selecting nothing, so that it is not parsed again.
        memo.begin(piece, hash, 0);
        memo.end();
        continue;
      }
      const css::Specificity specificity = selection->specificity();
      memo.begin(piece, hash, specificity);
      std::optional<std::uint32_t> applied;
      while (auto element = selection->next()) {
        const html::NodeId node = element->node_id();
        memo.add(static_cast<std::uint32_t>(node.value()));
        if (!applied) applied = application(specificity);
        styles.apply(node, *applied);
      }
      memo.end();
    }
  }
  return std::move(styles).finish();
}

}  // namespace morvane
