#pragma once
// Rule application by its definition, for the differential test and the
// selection fuzz target: every selector piece tested against every element of
// Document::elements in order with the plain matcher, and every declaration
// applied in turn to a plain per-element list under the precedence rule. The
// indexed selection, the lean style maps and the output written from them
// must agree with it exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "css/stylesheet.h"
#include "html/document/document.h"
#include "html/iter/select.h"
#include "html/iter/selector_caches.h"
#include "html/serializer/serialize_options.h"
#include "html/serializer/serializer.h"
#include "lib/apply_rules.h"
#include "inliner/inline_error.h"
#include "inliner/style_map.h"
#include "inliner/style_map_builder.h"

namespace morvane::testing {

// The selector pieces of a rule, as rule application splits them.
inline std::vector<std::string_view> selector_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

// What select() hands out for `piece`, or nothing when it does not parse.
inline std::optional<std::vector<html::NodeId>> select_indexed(const html::Document& document, std::string_view piece,
                                                               html::SelectorCaches& caches) {
  auto selection = html::select(document, piece, caches);
  if (!selection) return std::nullopt;
  std::vector<html::NodeId> out;
  while (auto element = selection->next()) out.push_back(element->node_id());
  return out;
}

// Every element of the list, in order, that one of the piece's selectors
// matches, or nothing when it does not parse.
inline std::optional<std::vector<html::NodeId>> select_every_element(const html::Document& document,
                                                                     std::string_view piece,
                                                                     html::SelectorCaches& caches) {
  auto parsed = css::parse_selector_list(piece);
  if (!parsed) return std::nullopt;
  html::resolve_selector_names(*parsed, document);
  css::SelectorMatcher<html::Element, html::SelectorCaches> matcher(*parsed, caches);
  std::vector<html::NodeId> out;
  for (const html::NodeId id : document.elements) {
    const std::optional<html::Element> element = html::as_element(document, id);
    if (!element) throw InternalError("not an element");
    for (const css::ComplexSelector& selector : parsed->selectors()) {
      if (matcher.matches(selector, *element)) {
        out.push_back(id);
        break;
      }
    }
  }
  return out;
}

// One element's map as the precedence rule builds it.
struct PlainEntry {
  std::string_view name;
  std::uint32_t declaration;
  css::Specificity specificity;
  bool important;
};
struct PlainMap {
  html::NodeId element;
  std::vector<PlainEntry> entries;
};

inline std::string ids_text(const std::vector<html::NodeId>& ids) {
  std::string out;
  for (const html::NodeId id : ids) out += std::to_string(id.value()) + " ";
  return out;
}

inline std::string entries_text(const std::vector<PlainEntry>& entries) {
  std::string out;
  for (const PlainEntry& e : entries) {
    out += std::string(e.name) + "#" + std::to_string(e.declaration) + "@" + std::to_string(e.specificity) +
           (e.important ? "!" : "") + " ";
  }
  return out;
}

// Applies `stylesheet` to `document` both ways and describes the first
// difference: in what a selector piece selects, in an element's winners, or
// in the serialized output (or its error). Empty when they agree.
inline std::string compare_with_plain_inlining(const html::Document& document, const css::ParsedStylesheet& stylesheet,
                                               const html::SerializeOptions& options) {
  const auto& declarations = stylesheet.declarations;
  std::vector<PlainMap> maps;
  std::vector<std::uint32_t> map_of(document.nodes.size(), 0xFFFFFFFFu);
  html::SelectorCaches indexed_caches(document);
  html::SelectorCaches plain_caches(document);
  for (std::size_t r = 0; r < stylesheet.rules.size(); ++r) {
    const css::StyleRule& rule = stylesheet.rules[r];
    for (const std::string_view piece : selector_pieces(rule.selector_text)) {
      const auto indexed = select_indexed(document, piece, indexed_caches);
      const auto plain = select_every_element(document, piece, plain_caches);
      if (indexed.has_value() != plain.has_value()) return "rule " + std::to_string(r) + ": «" + std::string(piece) + "» parses only one way";
      if (!plain) continue;
      if (*indexed != *plain) {
        return "rule " + std::to_string(r) + ": «" + std::string(piece) + "» selects [" + ids_text(*indexed) +
               "], every element [" + ids_text(*plain) + "]";
      }
      auto selection = html::select(document, piece, plain_caches);
      const css::Specificity specificity = selection->specificity();
      for (const html::NodeId id : *plain) {
        std::uint32_t& slot = map_of[id.value()];
        if (slot == 0xFFFFFFFFu) {
          slot = static_cast<std::uint32_t>(maps.size());
          maps.push_back(PlainMap{id, {}});
        }
        std::vector<PlainEntry>& entries = maps[slot].entries;
        for (std::size_t d = rule.declarations_start; d < rule.declarations_end; ++d) {
          const PlainEntry entry{declarations[d].name, static_cast<std::uint32_t>(d), specificity,
                                 is_important_value(declarations[d].value)};
          PlainEntry* old = nullptr;
          for (PlainEntry& e : entries) {
            if (e.name == entry.name) old = &e;
          }
          if (old == nullptr) {
            entries.push_back(entry);
          } else if (entry.important != old->important ? entry.important : entry.specificity >= old->specificity) {
            old->declaration = entry.declaration;
            old->specificity = entry.specificity;
            old->important = entry.important;
          }
        }
      }
    }
  }

  // The lean maps, map by map, in the order elements were first styled.
  StyleMap lean = apply_rules(document, stylesheet);
  std::vector<html::NodeId> order;
  std::string difference;
  lean.for_each([&](html::NodeId id, const ElementStyleMap& map) {
    order.push_back(id);
    if (!difference.empty()) return;
    const std::uint32_t slot = map_of[id.value()];
    if (slot == 0xFFFFFFFFu) {
      difference = "element " + std::to_string(id.value()) + " has a map that no rule gave it";
      return;
    }
    std::vector<PlainEntry> entries;
    for (const auto& item : map) entries.push_back(PlainEntry{item.name, item.declaration, item.specificity, item.important});
    const std::vector<PlainEntry>& expected = maps[slot].entries;
    bool same = entries.size() == expected.size();
    for (std::size_t k = 0; same && k < entries.size(); ++k) {
      same = entries[k].name == expected[k].name && entries[k].declaration == expected[k].declaration &&
             entries[k].specificity == expected[k].specificity && entries[k].important == expected[k].important;
    }
    if (!same) {
      difference = "element " + std::to_string(id.value()) + ": [" + entries_text(entries) + "], by definition [" +
                   entries_text(expected) + "]";
    }
  });
  if (!difference.empty()) return difference;
  std::vector<html::NodeId> expected_order;
  for (const PlainMap& map : maps) expected_order.push_back(map.element);
  if (order != expected_order) return "maps in order [" + ids_text(order) + "], by definition [" + ids_text(expected_order) + "]";

  // The output from the plain maps, entered the same way.
  StyleMapBuilder plain_maps(declarations, document.nodes.size());
  for (const PlainMap& map : maps) {
    for (const PlainEntry& e : map.entries) {
      const StyleEntry entry{e.declaration, e.important ? StyleEntry::kImportant : 0};
      plain_maps.apply(map.element, plain_maps.add_application(plain_maps.add_winners(std::span(&entry, 1)), e.specificity));
    }
    if (map.entries.empty()) plain_maps.apply(map.element, plain_maps.add_application(plain_maps.add_winners({}), 0));
  }
  StyleMap plain = std::move(plain_maps).finish();
  std::string lean_out;
  std::string plain_out;
  const auto lean_done = html::serialize(document, std::move(lean), options, lean_out);
  const auto plain_done = html::serialize(document, std::move(plain), options, plain_out);
  if (lean_done.has_value() != plain_done.has_value()) return "only one output fails";
  if (!lean_done && message(lean_done.error()) != message(plain_done.error()))
    return "errors differ: " + message(lean_done.error()) + " / " + message(plain_done.error());
  if (lean_done && lean_out != plain_out) {
    std::size_t at = 0;
    while (at < lean_out.size() && at < plain_out.size() && lean_out[at] == plain_out[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "outputs differ at byte " + std::to_string(at) + ": «" + lean_out.substr(from, 120) + "» by definition «" +
           plain_out.substr(from, 120) + "»";
  }
  return {};
}

}  // namespace morvane::testing
