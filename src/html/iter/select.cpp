#include "html/iter/select.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/internal_error.h"
#include "base/scan.h"
#include "css/selector_parser.h"

namespace morvane::html {
namespace {

using css::ComponentKind;

constexpr std::uint32_t kNoComponent = 0xFFFFFFFFu;

// How far ahead of the walk candidates' filters are fetched, in documents
// whose index and nodes outgrow the caches (below that, prefetching only
// costs).
constexpr std::size_t kLookahead = 16;
constexpr std::size_t kPrefetchFromBytes = std::size_t{2} << 20;

std::uint32_t handle_of(const Document& document, std::string_view text) {
  const auto atom = document.atoms().find(text);
  return atom ? atom->id : css::kUnresolvedName;
}

bool has_class_separator(std::string_view name) {
  const char* const end = name.data() + name.size();
  return base::find_first_bytewise<base::any_of(" \t\n\r\f")>(name.data(), end) != end;
}

// What a compound's simple selectors tell about the elements it can match.
struct CompoundKeys {
  bool never = false;  // no element can match the compound
  std::optional<ElementIndex::Positions> candidates;  // the shortest list naming all it can match
  // The component whose list the candidates are, when that list holds
  // exactly the elements the component matches.
  std::uint32_t exact = kNoComponent;
  AncestorFilter filter;  // a key of every element it can match
  // The filter without the key of the component whose list the candidates
  // are (with both wanted).
  AncestorFilter filter_beside_list;
};

// The subject compound gives the candidates; the others give filter keys,
// and their lists too when a selection may walk their subtrees.
enum class Wanted : std::uint8_t { Candidates, Filter, FilterAndCandidates };

// A type selector compares the lower-cased name on HTML elements and the
// name as written on others. It names one atom when both forms are that
// atom, or when only one of them is a name of the document at all.
std::optional<Atom> single_name(const css::SelectorName& name) {
  const bool lower = name.lower_handle != css::kUnresolvedName;
  const bool written = name.as_written_handle != css::kUnresolvedName;
  if (lower && written && name.lower_handle != name.as_written_handle) return std::nullopt;
  return Atom{lower ? name.lower_handle : name.as_written_handle};
}

// An attribute list is taken over a compound's other list only when that
// one holds more than this fraction of the elements: building the lists
// costs about what testing one element for an attribute does, per element.
constexpr std::size_t kAttributeListWorthFrom = 16;

// An attribute selector that only elements with a given id or class name
// can match: `[id=x]`, `[class=x]` and `[class~=x]`, in the empty namespace,
// compared case-sensitively, with a value that is one class name. The
// parser keeps the first class attribute as the class value, and the id
// list holds the first id attribute's value.
struct AttributeAsKey {
  bool is_id;
  std::uint64_t hash;  // base::hash_text of the value
};

std::optional<AttributeAsKey> attribute_as_key(const css::Component& c, Atom name) {
  if (c.kind != ComponentKind::AttributeValue || c.any_namespace || c.attribute_case != css::AttributeCase::Sensitive ||
      c.value.empty() || has_class_separator(c.value))
    return std::nullopt;
  const bool equal = c.op == css::AttributeOperator::Equal;
  if (name == atoms::id && equal) return AttributeAsKey{true, base::hash_text(c.value)};
  if (name == atoms::class_ && (equal || c.op == css::AttributeOperator::Includes))
    return AttributeAsKey{false, base::hash_text(c.value)};
  return std::nullopt;
}

// Whether the compound that starts at `first` can match anything, and its
// candidates or its filter keys, as `wanted`. Every element the compound
// matches is in each list taken here and carries each key added to the
// filter, with the matcher's own comparisons: a whole id value, one of the
// separator-delimited class names, the local name.
CompoundKeys compound_keys(std::span<const css::Component> components, std::uint32_t first, std::uint32_t end,
                           const ElementIndex& index, Wanted wanted) {
  const bool lists = wanted != Wanted::Filter;
  const bool filter = wanted != Wanted::Candidates;
  CompoundKeys keys;
  std::uint32_t i = first;
  // Each key goes to the filter, and beside the list unless it is the
  // list's (which is known only once every list has been seen).
  AncestorFilter beside;
  AncestorFilter list_key;  // the key of the list taken so far, if it has one
  auto add = [&](AncestorKey key, bool listed) {
    if (!filter) return;
    keys.filter.add(key);
    if (!listed) {
      beside.add(key);
      return;
    }
    beside.add(list_key);
    list_key = AncestorFilter{};
    list_key.add(key);
  };
  // The candidates became a list without a filter key (ancestor filters
  // hold no attributes): the last list's key stays in the filter beside it.
  auto list_without_key = [&] {
    beside.add(list_key);
    list_key = AncestorFilter{};
  };
  // Whether the list of `list_of` became the candidates.
  auto consider = [&](auto list_of, bool exact) {
    if (!lists) return false;
    const ElementIndex::Positions list = list_of();
    if (keys.candidates && list.size() >= keys.candidates->size()) return false;
    keys.candidates = list;
    keys.exact = exact ? i : kNoComponent;
    return true;
  };
  for (; i < end && components[i].kind != ComponentKind::Combinator; ++i) {
    const css::Component& c = components[i];
    switch (c.kind) {
      case ComponentKind::Id:
        add(AncestorKey::of_id(c.value_hash), consider([&] { return index.with_id(c.value, c.value_hash); }, true));
        break;
      case ComponentKind::Class:
        // A name holding a separator can only equal a whole class value.
        if (c.value.empty()) {
          keys.never = true;
        } else if (!has_class_separator(c.value)) {
          add(AncestorKey::of_class(c.value_hash),
              consider([&] { return index.with_class(c.value, c.value_hash); }, true));
        }
        break;
      case ComponentKind::LocalName:
        if (c.name.lower_handle == css::kUnresolvedName && c.name.as_written_handle == css::kUnresolvedName) {
          keys.never = true;
        } else if (const std::optional<Atom> atom = single_name(c.name)) {
          // Compared either way, a name written in lower case is exactly
          // its list.
          add(AncestorKey::of_name(*atom), consider([&] { return index.with_local_name(*atom); },
                                                    c.name.lower_handle == c.name.as_written_handle));
        }
        break;
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue:
        // No attribute has a name the document never interned. Their
        // lists come after the others'.
        if (c.name.lower_handle == css::kUnresolvedName && c.name.as_written_handle == css::kUnresolvedName)
          keys.never = true;
        break;
      case ComponentKind::NonTreeStructural:
        // Only the link pseudo-classes ever match; no other state is known.
        if (c.pseudo_class != css::PseudoClass::AnyLink && c.pseudo_class != css::PseudoClass::Link) keys.never = true;
        break;
      case ComponentKind::Host:
        keys.never = true;  // there are no shadow hosts
        break;
      default:
        break;
    }
  }
  // The attribute selectors of the compound, once the lists of the other
  // keys are known.
  for (i = first; i < end && components[i].kind != ComponentKind::Combinator && !keys.never; ++i) {
    const css::Component& c = components[i];
    if (c.kind != ComponentKind::AttributeExists && c.kind != ComponentKind::AttributeValue) continue;
    const std::optional<Atom> atom = single_name(c.name);
    if (!atom) continue;
    if (const std::optional<AttributeAsKey> as_key = attribute_as_key(c, *atom)) {
      // The whole value of an id, or one class name: that key's list, and
      // its filter key.
      if (as_key->is_id) {
        add(AncestorKey::of_id(as_key->hash), consider([&] { return index.with_id(c.value, as_key->hash); }, false));
      } else {
        add(AncestorKey::of_class(as_key->hash),
            consider([&] { return index.with_class(c.value, as_key->hash); }, false));
      }
      continue;
    }
    // Compared with the lower-cased name on HTML elements and the name as
    // written on others, like a type selector; the value and the namespace
    // are still tested. The attribute lists are built the first time one is
    // asked for: not for a compound whose list is short already.
    if (lists && (!keys.candidates || keys.candidates->size() * kAttributeListWorthFrom > index.all().size())) {
      if (consider([&] { return index.with_attribute(*atom); }, false)) list_without_key();
    }
  }
  keys.filter_beside_list = beside;
  return keys;
}

}  // namespace

namespace {

// resolve_selector_names with `handle_of(text)` giving a name's handle.
template <typename HandleOf>
void resolve_names(css::ParsedSelectorList& list, HandleOf&& handle_of) {
  for (css::Component& c : list.components_for_resolution()) {
    switch (c.kind) {
      case ComponentKind::LocalName:
      case ComponentKind::Namespace:
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue:
        c.name.as_written_handle = handle_of(c.name.as_written);
        c.name.lower_handle = c.name.lower == c.name.as_written ? c.name.as_written_handle : handle_of(c.name.lower);
        break;
      case ComponentKind::Class:
        c.value_hash = base::hash_text(c.value);
        // No bits for a name that only a whole class value can equal: an
        // element's bits say nothing about it.
        c.class_bits = has_class_separator(c.value) ? 0 : class_bloom_bits_of_hash(c.value_hash);
        break;
      case ComponentKind::Id:
        c.value_hash = base::hash_text(c.value);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void resolve_selector_names(css::ParsedSelectorList& list, const Document& document) {
  resolve_names(list, [&](std::string_view text) { return handle_of(document, text); });
}

Select::Select(const Document& document, css::ParsedSelectorList selectors, SelectorCaches& caches)
    : document_(&document),
      caches_(&caches),
      index_(&caches.index()),
      selectors_(std::move(selectors)),
      plans_(caches.take_plans()),
      specificity_(selectors_.selectors().front().specificity) {
  const std::span<css::Component> components = selectors_.components_for_resolution();
  const auto list = selectors_.selectors();
  // A compound that must match an ancestor matches nothing when its list
  // is empty only if every ancestor is listed.
  const Wanted left_wanted = index_->parents_are_listed() ? Wanted::FilterAndCandidates : Wanted::Filter;
  plans_.reserve(list.size());
  for (std::uint32_t s = 0; s < list.size(); ++s) {
    const css::ComplexSelector& selector = list[s];
    const CompoundKeys subject = compound_keys(components, selector.begin, selector.end, *index_, Wanted::Candidates);
    bool never = subject.never || (subject.candidates && subject.candidates->empty());
    const ElementIndex::Positions subjects = subject.candidates.value_or(index_->all());
    Plan plan{selector, Candidates(subjects), {}};
    // Every candidate matches the component whose exact list they are:
    // moved to the front of its compound (whose components may come in any
    // order), it is left out of the tests. With nothing left, as for `*`,
    // every candidate matches.
    if (subject.exact != kNoComponent) {
      std::swap(components[selector.begin], components[subject.exact]);
      ++plan.tested.begin;
    }
    plan.all_match = plan.tested.begin == plan.tested.end;
    // Every compound must match some element; the ones left of a
    // descendant or child combinator match ancestors of the subject (a
    // sibling step keeps the parent, so whatever lies above it lies above
    // the subject too). The shortest of their lists is where the subjects
    // are looked for, when its subtrees hold fewer candidates to walk; the
    // candidates in those subtrees all have that list's key above them,
    // so the filter is left with the other keys.
    std::optional<ElementIndex::Positions> ancestors;
    AncestorFilter ancestors_keys;  // of the compound whose list that is
    AncestorFilter ancestors_beside_list;
    AncestorFilter other_keys;
    // The combinator before the selector's whole left part, when that part
    // is one component whose list is exactly its elements and the
    // combinator a descendant one: below an element of the list, a subject
    // has what the left part asks.
    std::uint32_t settled_from = kNoComponent;
    bool first_combinator = true;
    for (std::uint32_t i = selector.begin; i < selector.end && !never; ++i) {
      const css::Component& c = components[i];
      if (c.kind != ComponentKind::Combinator) continue;
      const bool only_combinator = std::exchange(first_combinator, false) && i + 2 == selector.end;
      const bool above = c.combinator == css::Combinator::Descendant || c.combinator == css::Combinator::Child;
      const CompoundKeys left =
          compound_keys(components, i + 1, selector.end, *index_, above ? left_wanted : Wanted::Filter);
      never = left.never || (left.candidates && left.candidates->empty());
      if (!above) continue;
      if (left.candidates && (!ancestors || left.candidates->size() < ancestors->size())) {
        ancestors = left.candidates;
        other_keys.add(ancestors_keys);
        ancestors_keys = left.filter;
        ancestors_beside_list = left.filter_beside_list;
        const bool settles = only_combinator && c.combinator == css::Combinator::Descendant && left.exact == i + 1;
        settled_from = settles ? i : kNoComponent;
      } else {
        other_keys.add(left.filter);
      }
    }
    if (never) continue;
    plan.required = other_keys;
    // Each subtree costs a search in the subject list.
    if (ancestors && ancestors->size() * (std::bit_width(subjects.size()) + 1) < subjects.size() &&
        index_->subtrees_are_ranges()) {
      plan.candidates = Candidates(subjects, !subject.candidates, *ancestors, *index_);
      plan.required.add(ancestors_beside_list);
      if (settled_from != kNoComponent) {
        plan.tested.end = settled_from;
        plan.all_match = plan.tested.begin == plan.tested.end;
      }
    } else {
      plan.required.add(ancestors_keys);
    }
    plans_.push_back(plan);
  }
  if (plans_.size() == 1) {
    // A plan that needs no test hands out every candidate.
    if (!plans_.front().all_match) required_ = RequiredWords(plans_.front().required);
    prefetch_ = document.elements.size() * (sizeof(AncestorFilter) + sizeof(Node)) > kPrefetchFromBytes;
  }
}

std::optional<Element> Select::next_slowly() {
  // The usual case: the inliner splits selector lists at commas.
  if (plans_.size() == 1) {
    if (!fill_matched(plans_.front())) return std::nullopt;
    return element_at(matched_[matched_cursor_++]);
  }

  // Several selectors: their candidates merged in position order, each
  // element tested against the selectors whose candidate it is.
  IndexedMatchCaches match_caches(*caches_);
  css::SelectorMatcher<IndexedElement, IndexedMatchCaches> matcher(selectors_, match_caches);
  for (;;) {
    std::uint32_t position = Plan::kDone;
    for (Plan& plan : plans_) position = std::min(position, plan.position());
    if (position == Plan::kDone) return std::nullopt;
    bool matched = false;
    for (Plan& plan : plans_) {
      if (plan.position() != position) continue;
      plan.candidates.pop();
      matched = matched || matches(plan, position, matcher);
    }
    if (matched) return element_at(position);
  }
}

bool Select::fill_matched(Plan& plan) {
  matched_size_ = 0;
  matched_cursor_ = 0;
  IndexedMatchCaches match_caches(*caches_);
  css::SelectorMatcher<IndexedElement, IndexedMatchCaches> matcher(selectors_, match_caches);
  while (matched_size_ == 0 && fill_passed(plan)) {
    for (std::uint32_t k = 0; k < passed_size_; ++k) {
      const std::uint32_t position = passed_[k];
      if (plan.all_match || matcher.matches(plan.tested, IndexedElement(*document_, *index_, position)))
        matched_[matched_size_++] = position;
    }
  }
  return matched_size_ != 0;
}

bool Select::fill_passed(Plan& plan) {
  passed_size_ = 0;
  Candidates& candidates = plan.candidates;
  const NodeId* elements = document_->elements.data();
  const Node* nodes = document_->nodes.data();
  const bool filtered = !required_.empty();
  for (std::uint32_t position = candidates.peek(); position != Plan::kDone && passed_size_ < kBatch;
       position = candidates.peek()) {
    if (prefetch_) {
      if (const std::uint32_t later = candidates.ahead(kLookahead); later != Plan::kDone) {
        if (filtered) __builtin_prefetch(&index_->ancestor_filter(later));
        __builtin_prefetch(elements + later);
      }
    }
    candidates.pop();
    if (filtered && !required_.passed_by(index_->ancestor_filter(position))) continue;
    // Tested after the rest of the batch is filtered: by then its node is
    // in the cache.
    if (prefetch_) {
      __builtin_prefetch(nodes + elements[position].value());
      __builtin_prefetch(&index_->summary(position));
    }
    passed_[passed_size_++] = position;
  }
  return passed_size_ != 0;
}

std::expected<Select, SelectorSyntaxError> select(const Document& document, std::string_view selector_text,
                                                  SelectorCaches& caches) {
  NameHandles& handles = caches.name_handles();
  auto handle_of = [&](std::string_view text) { return handles.of(text, document); };
  if (auto simple = css::parse_simple_selector_list(selector_text, caches.parse_scratch())) {
    resolve_names(*simple, handle_of);
    return Select(document, std::move(*simple), caches);
  }
  auto parsed = css::parse_selector_list(selector_text, caches.parse_scratch());
  if (!parsed) return std::unexpected(SelectorSyntaxError{});
  resolve_names(*parsed, handle_of);
  return Select(document, std::move(*parsed), caches);
}

}  // namespace morvane::html
