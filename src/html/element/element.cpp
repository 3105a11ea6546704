/*
 * Tests attribute values, class lists, emptiness and links for selector matching, reading the
 * document's nodes in place without changing or copying them. Element::attribute_matches picks the
 * candidate attributes and hands each value to attribute_value_matches, which applies one
 * operator. The class value is fetched by its own call, apart from the attribute list, so
 * attribute tests consult both.
 */
#include "html/element/element.h"

#include <cstddef>

#include "base/ascii.h"

namespace morvane::html {
namespace {

bool equal_text(std::string_view a, std::string_view b, bool case_insensitive) {
  return case_insensitive ? base::equals_ignoring_ascii_case(a, b) : a == b;
}

bool contains_text(std::string_view haystack, std::string_view needle, bool case_insensitive) {
  if (!case_insensitive) return haystack.find(needle) != std::string_view::npos;
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (base::equals_ignoring_ascii_case(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

bool is_link_name(Atom local) { return local == atoms::a || local == atoms::area || local == atoms::link; }

}  // namespace

bool attribute_value_matches(std::string_view v, const css::AttributeOperation& operation) {
  const std::string_view x = operation.value;
  const bool ci = operation.case_insensitive;
  switch (operation.op) {
    case css::AttributeOperator::Equal:
      return equal_text(v, x, ci);
    case css::AttributeOperator::Includes: {
      // A value that is empty or holds whitespace can never be one item.
      if (x.empty()) return false;
      for (char c : x) {
        if (is_class_separator(c)) return false;
      }
      // Compares whole runs between separators. For "a  bc " and "bc", the second run starts at 3
      // and ends at 5, which matches; after a trailing separator the run is empty (i == start) and
      // is skipped.
      std::size_t i = 0;
      while (i < v.size()) {
        while (i < v.size() && is_class_separator(v[i])) ++i;
        const std::size_t start = i;
        while (i < v.size() && !is_class_separator(v[i])) ++i;
        if (i > start && equal_text(v.substr(start, i - start), x, ci)) return true;
      }
      return false;
    }
    case css::AttributeOperator::DashMatch:
      // "en" matches "en" and "en-US" but not "english". The length test in the second return must
      // come before v[x.size()], which would otherwise read past the end.
      if (v.size() == x.size()) return equal_text(v, x, ci);
      return v.size() > x.size() && v[x.size()] == '-' && equal_text(v.substr(0, x.size()), x, ci);
    case css::AttributeOperator::Prefix:
      // An empty operand is a prefix of any value, so it is ruled out here and in the two cases
      // below to match nothing.
      return !x.empty() && v.size() >= x.size() && equal_text(v.substr(0, x.size()), x, ci);
    case css::AttributeOperator::Suffix:
      return !x.empty() && v.size() >= x.size() && equal_text(v.substr(v.size() - x.size()), x, ci);
    case css::AttributeOperator::Substring:
      return !x.empty() && contains_text(v, x, ci);
  }
  return false;
}

bool Element::is_empty_element() const {
  // A text child of whitespace alone is not empty text, so it makes the result false.
  for (OptionalNodeId id = node_->first_child; id;) {
    const Node& child = (*document_)[*id];
    if (child.data.element()) return false;
    if (const auto* text = child.data.get_if<NodeData::Text>(); text && !text->text.empty()) return false;
    id = child.next_sibling;
  }
  return true;
}

bool has_class_in_list(std::string_view value, std::string_view name) {
  std::size_t i = 0;
  // next_class_name moves i past the name it returns; an empty result means the list is exhausted.
  for (std::string_view listed = next_class_name(value, i); !listed.empty(); listed = next_class_name(value, i)) {
    if (listed == name) return true;
  }
  return false;
}

bool Element::attribute_matches(std::optional<Atom> ns, Atom local,
                                const css::AttributeOperation* operation) const {
  const ElementData& element = data();
  auto test = [operation](std::string_view value) {
    return operation == nullptr || attribute_value_matches(value, *operation);
  };
  // Stays null for other names, which switches off both class fallbacks below.
  const ClassValue* class_value = local == atoms::class_ ? document_->class_value(element) : nullptr;
  if (ns) {
    // One candidate: the first attribute with exactly this name.
    for (const Attribute& a : document_->attributes(element)) {
      // The first match decides even when its value fails the test, so later duplicates are not
      // tried.
      if (a.name.local == local && a.name.ns == *ns && a.name.prefix == atoms::empty) return test(a.value);
    }
    if (class_value && *ns == atoms::empty) return test(class_value->value());
    return false;
  }
  // Any namespace: every attribute of that local name is a candidate.
  for (const Attribute& a : document_->attributes(element)) {
    if (a.name.local == local && test(a.value)) return true;
  }
  return class_value && test(class_value->value());
}

bool Element::is_hyperlink() const {
  const ElementData& element = data();
  // The name comparisons come first, so attributes are searched only for link elements.
  return element.name.ns == atoms::ns_html && is_link_name(element.name.local) &&
         document_->attribute(element, atoms::href).has_value();
}

}  // namespace morvane::html
