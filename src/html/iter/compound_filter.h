#pragma once
// What an element's compact facts must show for one compound selector to
// have a chance on it: all the compound's class bloom bits, its attribute
// name bits, its type, its id. A necessary condition only — an element that
// passes is still tested by the full matcher — so it can be checked for any
// compound, inside :not() too, before the element's node is read.

#include <cstdint>
#include <span>
#include <string_view>

#include "css/selector.h"
#include "html/iter/document_summary.h"

namespace morvane::html {

struct CompoundFilter {
  // The most selective test, which the element walk streams through first.
  enum class Scan : std::uint8_t { All, Id, Class, Attribute, Name } scan = Scan::All;
  // Whether passing (plus, for an id or a class, one exact comparison)
  // already decides a selector that is this one compound.
  enum class Exact : std::uint8_t { No, LocalName, Id, Class } exact = Exact::No;
  bool has_name = false;
  std::uint32_t name_html = ElementKeys::kNoName;     // lower-cased name, HTML elements
  std::uint32_t name_foreign = ElementKeys::kNoName;  // as written | kForeignName, others
  std::uint32_t id_key = 0;                           // 0: no id to check
  std::uint32_t attribute_bits = 0;
  std::uint64_t class_bits = 0;
  std::string_view value;  // Exact::Id, Exact::Class: the id or class name

  // Built from the compound that starts at `begin` (up to the next
  // combinator or `end`); names must be resolved already.
  [[nodiscard]] static CompoundFilter of(std::span<const css::Component> components, std::uint32_t begin,
                                         std::uint32_t end);

  [[nodiscard]] bool passes(const ElementFacts& facts) const {
    return (facts.class_bits & class_bits) == class_bits && (facts.attributes & attribute_bits) == attribute_bits &&
           (!has_name || facts.name == name_html || facts.name == name_foreign) &&
           (id_key == 0 || facts.id == id_key);
  }
};

}  // namespace morvane::html
