/*
 * Folds the components of one compound into the masks and keys that passes() compares with an
 * element's facts. One pass up to the next combinator collects the requirements, and the test to
 * scan by and the exactness are then derived from them. A component that yields no requirement
 * only widens the filter.
 */
#include "html/iter/compound_filter.h"

namespace morvane::html {
namespace {

using css::ComponentKind;

// The bit an attribute selector's name requires, or 0 when it depends on
// the element's namespace (a name written with upper case that the
// document knows in both spellings).
std::uint32_t attribute_requirement(const css::SelectorName& name) {
  const bool lower = name.lower_handle != css::kUnresolvedName;
  const bool written = name.as_written_handle != css::kUnresolvedName;
  // Two different handles would need different bits for HTML and other elements, and one mask
  // cannot say "either".
  if (lower && written && name.lower_handle != name.as_written_handle) return 0;
  if (lower) return ElementKeys::attribute_bit(name.lower_handle);
  if (written) return ElementKeys::attribute_bit(name.as_written_handle);
  return 0;
}

}  // namespace

CompoundFilter CompoundFilter::of(std::span<const css::Component> components, std::uint32_t begin,
                                  std::uint32_t end_of_selector) {
  using Filter = CompoundFilter;
  Filter filter;
  std::uint32_t end = begin;
  for (; end < end_of_selector && components[end].kind != ComponentKind::Combinator; ++end) {
    const css::Component& c = components[end];
    switch (c.kind) {
      case ComponentKind::LocalName:
        filter.has_name = true;
        filter.name_html = c.name.lower_handle == css::kUnresolvedName ? ElementKeys::kNoName : c.name.lower_handle;
        // Atom 12 gives 12 for HTML elements and 0x8000000C for others; an unresolved spelling
        // gives kNoName, which no element of a usable summary has.
        filter.name_foreign = c.name.as_written_handle == css::kUnresolvedName
                                  ? ElementKeys::kNoName
                                  : (c.name.as_written_handle | ElementKeys::kForeignName);
        break;
      case ComponentKind::Id:
        // A second id overwrites the first; an element must match both, so testing one is still a
        // necessary condition.
        filter.id_key = ElementKeys::id_key(c.value_hash);
        break;
      case ComponentKind::Class:
        filter.class_bits |= c.class_bits;
        break;
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue:
        filter.attribute_bits |= attribute_requirement(c.name);
        break;
      default:
        break;
    }
  }
  // Ids are the most selective, then classes, then attributes, then types.
  filter.scan = filter.id_key != 0          ? Filter::Scan::Id
                : filter.class_bits != 0     ? Filter::Scan::Class
                : filter.attribute_bits != 0 ? Filter::Scan::Attribute
                : filter.has_name            ? Filter::Scan::Name
                                             : Filter::Scan::All;
  // Only a lone component spanning the whole selector can be exact: `.a` qualifies, but `p.a` ends
  // at begin + 2 and `.a p` stops at the combinator.
  if (end == end_of_selector && end == begin + 1) {
    const css::Component& c = components[begin];
    filter.value = c.value;
    filter.exact = c.kind == ComponentKind::LocalName ? Filter::Exact::LocalName
                   : c.kind == ComponentKind::Id      ? Filter::Exact::Id
                   : c.kind == ComponentKind::Class   ? Filter::Exact::Class
                                                      : Filter::Exact::No;
  }
  return filter;
}

}  // namespace morvane::html
