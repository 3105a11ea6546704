#include "html/iter/select.h"

#include <utility>

#include "base/internal_error.h"
#include "css/selector_matcher.h"
#include "css/selector_parser.h"

namespace morvane::html {
namespace {

using css::ComponentKind;

std::uint32_t handle_of(const Document& document, std::string_view text) {
  const auto atom = document.atoms().find(text);
  return atom ? atom->id : css::kUnresolvedName;
}

// Whether some element of the document carries this (HTML: lower-cased;
// other namespaces: as written) element or attribute name.
bool element_name_occurs(const css::SelectorName& name, const DocumentSummary& summary) {
  return (name.lower_handle != css::kUnresolvedName && summary.has_html_name(name.lower_handle)) ||
         (name.as_written_handle != css::kUnresolvedName && summary.has_foreign_name(name.as_written_handle));
}
bool attribute_name_occurs(const css::SelectorName& name, const DocumentSummary& summary) {
  return (name.lower_handle != css::kUnresolvedName && summary.has_attribute_name(name.lower_handle)) ||
         (name.as_written_handle != css::kUnresolvedName && summary.has_attribute_name(name.as_written_handle));
}

// False when some simple selector outside :not() asks for something that no
// element of the document has: every one of them must hold for some element
// (the subject or one the combinators lead to), so the selector matches
// nothing. What :not() holds is never used; its argument failing is what
// makes it match.
bool can_match(const css::ComplexSelector& selector, std::span<const css::Component> components,
               const DocumentSummary& summary) {
  for (std::uint32_t i = selector.begin; i < selector.end; ++i) {
    const css::Component& c = components[i];
    switch (c.kind) {
      case ComponentKind::Class:
        if (!summary.has_class(c.value_hash)) return false;
        break;
      case ComponentKind::Id:
        if (!summary.has_id(c.value_hash)) return false;
        break;
      case ComponentKind::LocalName:
        if (!element_name_occurs(c.name, summary)) return false;
        break;
      case ComponentKind::Namespace:
        if (!summary.has_no_namespace_element()) return false;
        break;
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue:
        if (!attribute_name_occurs(c.name, summary)) return false;
        break;
      case ComponentKind::NonTreeStructural:
        // Only the link pseudo-classes ever match; the rest know no state.
        if (c.pseudo_class != css::PseudoClass::AnyLink && c.pseudo_class != css::PseudoClass::Link) return false;
        if (!summary.has_hyperlink()) return false;
        break;
      case ComponentKind::Host:
        return false;  // there are no shadow hosts
      default:
        break;
    }
  }
  return true;
}

// Most elements fail here, on a few bytes of flat arrays, without their
// nodes being read.
[[gnu::always_inline]] inline bool passes(const CompoundFilter& filter, const ElementKeys& keys,
                                          std::size_t i) {
  return (keys.class_bits[i] & filter.class_bits) == filter.class_bits &&
         (keys.attributes[i] & filter.attribute_bits) == filter.attribute_bits &&
         (!filter.has_name || keys.names[i] == filter.name_html || keys.names[i] == filter.name_foreign) &&
         (filter.id_key == 0 || keys.ids[i] == filter.id_key);
}

// The first index in [i, end) that `hit` accepts, or `end`: four at a time,
// branch-free within a group.
template <typename Hit>
[[gnu::always_inline]] inline std::size_t find_first(std::size_t i, std::size_t end, Hit hit) {
  for (; i + 4 <= end; i += 4) {
    if (hit(i) | hit(i + 1) | hit(i + 2) | hit(i + 3)) break;
  }
  for (; i < end; ++i) {
    if (hit(i)) return i;
  }
  return end;
}

// The next index at or after `i` whose scanned key can pass the filter.
std::size_t scan(const CompoundFilter& filter, const ElementKeys& keys, std::size_t i, std::size_t end) {
  using Scan = CompoundFilter::Scan;
  switch (filter.scan) {
    case Scan::Id: {
      const std::uint32_t* ids = keys.ids.data();
      const std::uint32_t id = filter.id_key;
      return find_first(i, end, [=](std::size_t k) { return ids[k] == id; });
    }
    case Scan::Class: {
      const std::uint64_t* bits = keys.class_bits.data();
      const std::uint64_t want = filter.class_bits;
      return find_first(i, end, [=](std::size_t k) { return (bits[k] & want) == want; });
    }
    case Scan::Attribute: {
      const std::uint32_t* bits = keys.attributes.data();
      const std::uint32_t want = filter.attribute_bits;
      return find_first(i, end, [=](std::size_t k) { return (bits[k] & want) == want; });
    }
    case Scan::Name: {
      const std::uint32_t* names = keys.names.data();
      const std::uint32_t html = filter.name_html, foreign = filter.name_foreign;
      return find_first(i, end, [=](std::size_t k) { return (names[k] == html) | (names[k] == foreign); });
    }
    case Scan::All:
      break;
  }
  return i;
}

[[noreturn]] void not_an_element() {
  throw InternalError("internal error: entered unreachable code: Element ids always point to element nodes");
}

}  // namespace

void resolve_selector_names(css::ParsedSelectorList& list, const Document& document) {
  for (css::Component& c : list.components_for_resolution()) {
    switch (c.kind) {
      case ComponentKind::LocalName:
      case ComponentKind::Namespace:
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue:
        c.name.as_written_handle = handle_of(document, c.name.as_written);
        c.name.lower_handle =
            c.name.lower == c.name.as_written ? c.name.as_written_handle : handle_of(document, c.name.lower);
        break;
      case ComponentKind::Class:
        c.class_bits = class_bloom_bits(c.value);
        c.value_hash = summary_hash(c.value);
        break;
      case ComponentKind::Id:
        c.value_hash = summary_hash(c.value);
        break;
      default:
        break;
    }
  }
}

Select::Select(const Document& document, css::ParsedSelectorList selectors, SelectorCaches& caches)
    : document_(&document),
      selectors_(std::move(selectors)),
      caches_(&caches),
      specificity_(selectors_.selectors().front().specificity) {
  const DocumentSummary& summary = caches.summary();
  keys_ = &summary.keys();
  end_ = summary.keys().names.size();
  const auto components = selectors_.components();
  const auto list = selectors_.selectors();
  candidates_.reserve(list.size());
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    if (!summary.usable()) {
      // Nothing may be skipped: every element must be reached and looked at.
      candidates_.push_back(Candidate{i, CompoundFilter{}});
      continue;
    }
    if (!can_match(list[i], components, summary)) continue;
    candidates_.push_back(Candidate{i, CompoundFilter::of(components, list[i].begin, list[i].end)});
  }
  if (summary.usable() && !candidates_.empty()) {
    // The compounds left of each combinator, in these selectors and in
    // their :not() arguments alike.
    compound_filters_.resize(components.size());
    auto fill = [&](const css::ComplexSelector& s) {
      for (std::uint32_t i = s.begin; i < s.end; ++i) {
        // A universal compound (`* p`) has no components: nothing follows
        // its combinator, and nothing needs a filter.
        if (components[i].kind == ComponentKind::Combinator && i + 1 < s.end)
          compound_filters_[i + 1] = CompoundFilter::of(components, i + 1, s.end);
      }
    };
    for (const Candidate& c : candidates_) fill(list[c.selector]);
    for (const css::ComplexSelector& s : selectors_.nested()) fill(s);
  }
  // No selector can match: the walk is over before it starts.
  if (candidates_.empty()) position_ = end_;
}

bool Select::decide(const Candidate& candidate, const Element& element,
                    css::SelectorMatcher<Element, SelectorCaches>& matcher) const {
  const CompoundFilter& filter = candidate.filter;
  switch (filter.exact) {
    case CompoundFilter::Exact::LocalName:
      return true;  // the key's name comparison was exact
    case CompoundFilter::Exact::Id:
      return element.id_is(filter.value);
    case CompoundFilter::Exact::Class:
      return element.has_class_name(filter.value, filter.class_bits);
    case CompoundFilter::Exact::No:
      break;
  }
  return matcher.matches(selectors_.selectors()[candidate.selector], element);
}

std::optional<Element> Select::next() {
  const Document& doc = *document_;
  const std::vector<NodeId>& elements = doc.elements;
  css::SelectorMatcher<Element, SelectorCaches> matcher(selectors_, *caches_);
  // Only while this selection matches: the filters die with it.
  struct FilterScope {
    SelectorCaches& caches;
    ~FilterScope() { caches.set_compound_filters({}); }
  } scope{*caches_};
  caches_->set_compound_filters(compound_filters_);
  // Kept in locals so the walk runs in registers; written back on return.
  std::size_t position = position_;
  const std::size_t end = end_;
  auto element_at = [&](std::size_t index) {
    const NodeId id = elements[index];
    const Node& node = doc[id];
    if (!node.data.element()) [[unlikely]] {
      position_ = index + 1;
      not_an_element();
    }
    return Element(doc, id, node);
  };

  const ElementKeys& keys = *keys_;
  if (candidates_.size() == 1) {
    // The usual case (the inliner splits selector lists at commas): one
    // filter, its most selective key streamed through first.
    const Candidate& candidate = candidates_.front();
    const CompoundFilter filter = candidate.filter;
    while (position < end) {
      const std::size_t index = scan(filter, keys, position, end);
      if (index == end) break;
      position = index + 1;
      if (!passes(filter, keys, index)) continue;
      const Element element = element_at(index);
      if (decide(candidate, element, matcher)) {
        position_ = position;
        return element;
      }
    }
    position_ = end;
    return std::nullopt;
  }

  while (position < end) {
    const std::size_t index = position++;
    for (const Candidate& candidate : candidates_) {
      if (!passes(candidate.filter, keys, index)) continue;
      const Element element = element_at(index);
      if (decide(candidate, element, matcher)) {
        position_ = position;
        return element;
      }
    }
  }
  position_ = position;
  return std::nullopt;
}

std::expected<Select, SelectorSyntaxError> select(const Document& document, std::string_view selector_text,
                                                  SelectorCaches& caches) {
  auto parsed = css::parse_selector_list(selector_text, caches.parse_scratch());
  if (!parsed) return std::unexpected(SelectorSyntaxError{});
  resolve_selector_names(*parsed, document);
  return Select(document, std::move(*parsed), caches);
}

}  // namespace morvane::html
