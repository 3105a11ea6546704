#include "html/iter/select.h"

#include <utility>

#include "css/selector_matcher.h"
#include "css/selector_parser.h"
#include "lib/internal_error.h"

namespace morvane::html {
namespace {

// Inlined into the element walk: most elements fail here, without a call.
[[gnu::always_inline]] inline bool key_allows(const Select::SubjectKey& key, const Element& element) {
  const ElementData& e = element.data();
  switch (key.kind) {
    case Select::SubjectKey::Kind::None:
      return true;
    case Select::SubjectKey::Kind::LocalName:
      return e.name.local.id == (e.name.ns == atoms::ns_html ? key.html_handle : key.other_handle);
    case Select::SubjectKey::Kind::Id: {
      const auto id = e.attribute(atoms::id);
      return id && *id == key.value;
    }
    case Select::SubjectKey::Kind::Class:
      return element.has_class_name(key.value, key.class_bits);
  }
  return true;
}

std::uint32_t handle_of(const Document& document, std::string_view text) {
  const auto atom = document.atoms().find(text);
  return atom ? atom->id : css::kUnresolvedName;
}

}  // namespace

void resolve_selector_names(css::ParsedSelectorList& list, const Document& document) {
  for (css::Component& c : list.components_for_resolution()) {
    switch (c.kind) {
      case css::ComponentKind::LocalName:
      case css::ComponentKind::Namespace:
      case css::ComponentKind::AttributeExists:
      case css::ComponentKind::AttributeValue:
        c.name.as_written_handle = handle_of(document, c.name.as_written);
        c.name.lower_handle =
            c.name.lower == c.name.as_written ? c.name.as_written_handle : handle_of(document, c.name.lower);
        break;
      case css::ComponentKind::Class:
        c.class_bits = class_bloom_bits(c.value);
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
  const auto components = selectors_.components();
  keys_.reserve(selectors_.selectors().size());
  for (const css::ComplexSelector& selector : selectors_.selectors()) {
    SubjectKey key;
    std::uint32_t end = selector.begin;
    for (; end < selector.end && components[end].kind != css::ComponentKind::Combinator; ++end) {
      const css::Component& c = components[end];
      // Ids are the most selective, then classes, then types.
      const auto kind = c.kind == css::ComponentKind::Id        ? SubjectKey::Kind::Id
                        : c.kind == css::ComponentKind::Class     ? SubjectKey::Kind::Class
                        : c.kind == css::ComponentKind::LocalName ? SubjectKey::Kind::LocalName
                                                                  : SubjectKey::Kind::None;
      auto rank = [](SubjectKey::Kind k) {
        return k == SubjectKey::Kind::Id ? 3 : k == SubjectKey::Kind::Class ? 2 : k == SubjectKey::Kind::LocalName ? 1 : 0;
      };
      if (rank(kind) > rank(key.kind)) {
        key.kind = kind;
        key.html_handle = c.name.lower_handle;
        key.other_handle = c.name.as_written_handle;
        key.class_bits = c.class_bits;
        key.value = c.value;
      }
    }
    key.is_whole_selector = key.kind != SubjectKey::Kind::None && selector.end == selector.begin + 1;
    keys_.push_back(key);
  }
}

std::optional<Element> Select::next() {
  const Document& doc = *document_;
  const std::vector<NodeId>& elements = doc.elements;
  const auto selectors = selectors_.selectors();
  css::SelectorMatcher<Element, SelectorCaches> matcher(selectors_, *caches_);
  // Kept in locals so the walk runs in registers; written back on return.
  std::size_t position = position_;
  const std::size_t count = elements.size();
  while (position < count) {
    const NodeId id = elements[position++];
    const Node& node = doc[id];
    if (!node.data.element()) [[unlikely]] {
      position_ = position;
      throw InternalError("internal error: entered unreachable code: Element ids always point to element nodes");
    }
    const Element element(doc, id, node);
    for (std::size_t i = 0; i < selectors.size(); ++i) {
      const SubjectKey& key = keys_[i];
      if (!key_allows(key, element)) continue;
      if (key.is_whole_selector || matcher.matches(selectors[i], element)) {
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
  auto parsed = css::parse_selector_list(selector_text);
  if (!parsed) return std::unexpected(SelectorSyntaxError{});
  resolve_selector_names(*parsed, document);
  return Select(document, std::move(*parsed), caches);
}

}  // namespace morvane::html
