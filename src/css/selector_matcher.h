#pragma once
// Matching a parsed complex selector against an element, right to left.
//
// A template over the element view E and the per-call caches C, so that the
// CSS layer needs nothing from the document layer. E provides:
//   using Name = ...;  // built as Name{handle} from a SelectorName handle;
//                      // Name{} is the empty name (the empty namespace)
//   std::optional<E> parent_element(), previous_element_sibling(), next_element_sibling();
//   bool is_root_element(), is_empty_element(), in_html_namespace();
//   bool local_name_is(Name), namespace_is(Name);
//   bool id_is(std::string_view), has_class_name(std::string_view, std::uint64_t bits);
//   bool attribute_matches(std::optional<Name> ns, Name local, const AttributeOperation*);
//   bool matches_pseudo_class(PseudoClass);
// C provides:
//   std::vector<MatchFrame<E>>& match_stack();  // scratch, reused across tests
//   SiblingPositions sibling_positions(const E&);
//
// The walk keeps its own stack of combinator frames instead of recursing, so
// neither the tree depth nor the selector length grows the call stack; only
// :not() recurses, and the parser bounds its nesting.
//
// Backtracking is cut the standard way: when the part left of a combinator
// fails, the failure says how far back a retry can still help. A compound
// that fails for every ancestor fails for every further one too, so
// `div div div div p` against a deep tree costs one pass up the ancestors per
// combinator instead of an exponential search.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "css/selector.h"

namespace morvane::css {

// 1-based positions of an element among its element siblings.
struct SiblingPositions {
  std::uint32_t index = 0;
  std::uint32_t index_from_end = 0;
  std::uint32_t of_type_index = 0;
  std::uint32_t of_type_index_from_end = 0;
};

template <typename E>
struct MatchFrame {
  std::uint32_t next;  // first component of the compound left of the combinator
  Combinator combinator;
  E candidate;  // the element that compound is being tried against
};

// Whether position `index` is a*n+b for some n >= 0.
[[nodiscard]] constexpr bool nth_matches(std::int32_t a, std::int32_t b, std::uint32_t index) {
  const std::int64_t diff = static_cast<std::int64_t>(index) - b;
  if (a == 0) return diff == 0;
  return diff % a == 0 && diff / a >= 0;
}

template <typename E, typename C>
class SelectorMatcher {
 public:
  SelectorMatcher(const ParsedSelectorList& list, C& caches)
      : components_(list.components()), nested_(list.nested()), caches_(caches) {}

  [[nodiscard]] bool matches(const ComplexSelector& selector, const E& element) {
    return match_complex(selector, element) == Result::Matched;
  }

 private:
  enum class Result : std::uint8_t {
    Matched,
    // Retrying further left can only help from a later sibling's side...
    NotMatchedRestartFromClosestLaterSibling,
    // ...or only from the closest descendant combinator's side...
    NotMatchedRestartFromClosestDescendant,
    // ...or not at all.
    NotMatchedGlobally,
  };

  static std::optional<E> step(const E& element, Combinator combinator) {
    if (combinator == Combinator::Child || combinator == Combinator::Descendant) return element.parent_element();
    return element.previous_element_sibling();
  }

  static Result candidate_not_found(Combinator combinator) {
    if (combinator == Combinator::Child || combinator == Combinator::Descendant) return Result::NotMatchedGlobally;
    return Result::NotMatchedRestartFromClosestDescendant;
  }

  // Tests the compound starting at `pos` against `e`; returns the index of
  // the combinator that ends it (or `end`), or nothing when it fails.
  std::optional<std::uint32_t> match_compound(std::uint32_t pos, std::uint32_t end, const E& e) {
    for (; pos < end && components_[pos].kind != ComponentKind::Combinator; ++pos) {
      if (!matches_simple(components_[pos], e)) return std::nullopt;
    }
    return pos;
  }

  Result match_complex(const ComplexSelector& selector, const E& subject) {
    // Most tests end at the subject compound: decide those without the stack.
    const std::optional<std::uint32_t> subject_end = match_compound(selector.begin, selector.end, subject);
    if (!subject_end) return Result::NotMatchedRestartFromClosestLaterSibling;
    if (*subject_end == selector.end) return Result::Matched;

    std::vector<MatchFrame<E>>& stack = caches_.match_stack();
    const std::size_t base = stack.size();
    std::uint32_t p = *subject_end;  // a combinator after a matched compound
    E current = subject;             // the element the compound before it matched
    for (;;) {
      // Step over the combinator to the first candidate for the compound
      // left of it; without one, an earlier frame retries. The candidate
      // and its compound are kept in locals: reading back a frame just
      // written would wait for the store.
      const Combinator combinator = components_[p].combinator;
      std::optional<E> candidate = step(current, combinator);
      std::uint32_t next = p + 1;
      if (candidate) {
        stack.push_back(MatchFrame<E>{next, combinator, *candidate});
      } else if (Result result = candidate_not_found(combinator); !retry(stack, base, result, candidate, next)) {
        return result;
      }
      // Test the candidate until one matches a compound that has more to
      // its left.
      for (;;) {
        const std::optional<std::uint32_t> end = match_compound(next, selector.end, *candidate);
        if (end && *end != selector.end) {
          p = *end;
          current = *candidate;
          break;  // matched; go on leftwards
        }
        Result result = end ? Result::Matched : Result::NotMatchedRestartFromClosestLaterSibling;
        if (!retry(stack, base, result, candidate, next)) return result;
      }
    }
  }

  // Hands `result` back through the frames above `base` until one of them
  // moves on to its next candidate (true: that candidate and the first
  // component of its compound), or none is left (false, with the selector's
  // result in `result`).
  static bool retry(std::vector<MatchFrame<E>>& stack, std::size_t base, Result& result, std::optional<E>& candidate,
                    std::uint32_t& next) {
    for (;;) {
      if (stack.size() == base) return false;
      MatchFrame<E>& frame = stack.back();
      if (result == Result::Matched || result == Result::NotMatchedGlobally ||
          frame.combinator == Combinator::NextSibling ||
          (frame.combinator == Combinator::LaterSibling && result == Result::NotMatchedRestartFromClosestDescendant)) {
        stack.pop_back();
        continue;
      }
      if (frame.combinator == Combinator::Child) {
        result = Result::NotMatchedRestartFromClosestDescendant;
        stack.pop_back();
        continue;
      }
      // Descendant, or LaterSibling failing locally: the next candidate.
      if ((candidate = step(frame.candidate, frame.combinator))) {
        frame.candidate = *candidate;
        next = frame.next;
        return true;
      }
      result = candidate_not_found(frame.combinator);
      stack.pop_back();
    }
  }

  bool matches_simple(const Component& c, const E& e) {
    using Name = typename E::Name;
    switch (c.kind) {
      case ComponentKind::Combinator:
        return true;  // not reached: compounds stop at combinators
      case ComponentKind::LocalName:
        // A name written in lower case needs no look at the namespace.
        if (c.name.lower_handle == c.name.as_written_handle) return e.local_name_is(Name{c.name.lower_handle});
        return e.local_name_is(Name{e.in_html_namespace() ? c.name.lower_handle : c.name.as_written_handle});
      case ComponentKind::Namespace:
        return e.namespace_is(Name{c.name.as_written_handle});
      case ComponentKind::Id:
        return e.id_is(c.value);
      case ComponentKind::Class:
        return e.has_class_name(c.value, c.class_bits);
      case ComponentKind::AttributeExists:
      case ComponentKind::AttributeValue: {
        const bool html = e.in_html_namespace();
        const Name local{html ? c.name.lower_handle : c.name.as_written_handle};
        // The empty namespace resolves to the document's empty name.
        const std::optional<Name> ns = c.any_namespace ? std::nullopt : std::optional<Name>(Name{});
        if (c.kind == ComponentKind::AttributeExists) return e.attribute_matches(ns, local, nullptr);
        const AttributeOperation operation{
            c.op, c.value,
            c.attribute_case == AttributeCase::AsciiInsensitive ||
                (c.attribute_case == AttributeCase::AsciiInsensitiveIfHtml && html)};
        return e.attribute_matches(ns, local, &operation);
      }
      case ComponentKind::FirstChild:
        return !e.previous_element_sibling();
      case ComponentKind::LastChild:
        return !e.next_element_sibling();
      case ComponentKind::OnlyChild:
        return !e.previous_element_sibling() && !e.next_element_sibling();
      case ComponentKind::FirstOfType:
        return caches_.sibling_positions(e).of_type_index == 1;
      case ComponentKind::LastOfType:
        return caches_.sibling_positions(e).of_type_index_from_end == 1;
      case ComponentKind::OnlyOfType: {
        const SiblingPositions p = caches_.sibling_positions(e);
        return p.of_type_index == 1 && p.of_type_index_from_end == 1;
      }
      case ComponentKind::Root:
        return e.is_root_element();
      case ComponentKind::Empty:
        return e.is_empty_element();
      case ComponentKind::NthChild:
        return nth_matches(c.a, c.b, caches_.sibling_positions(e).index);
      case ComponentKind::NthLastChild:
        return nth_matches(c.a, c.b, caches_.sibling_positions(e).index_from_end);
      case ComponentKind::NthOfType:
        return nth_matches(c.a, c.b, caches_.sibling_positions(e).of_type_index);
      case ComponentKind::NthLastOfType:
        return nth_matches(c.a, c.b, caches_.sibling_positions(e).of_type_index_from_end);
      case ComponentKind::Negation:
        for (std::uint32_t i = 0; i < c.count; ++i) {
          if (match_complex(nested_[c.first + i], e) == Result::Matched) return false;
        }
        return true;
      case ComponentKind::Host:
        return false;  // there are no shadow hosts
      case ComponentKind::NonTreeStructural:
        return e.matches_pseudo_class(c.pseudo_class);
    }
    return false;
  }

  std::span<const Component> components_;
  std::span<const ComplexSelector> nested_;
  C& caches_;
};

}  // namespace morvane::css
