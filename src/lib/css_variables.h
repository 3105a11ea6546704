#pragma once
// var() substitution for inlined values: each reference is replaced by the
// value of the custom property as it applies to the element, the way a
// browser computes it.
//
// The custom properties of an element are those declared on it (the
// caller passes the winning declaration of each) and, for the others, those
// of its nearest ancestor that declares them. An element's own custom
// properties are resolved in its own scope first (a reference inside one
// sees the element's other custom properties and what it inherits); the
// resolved values are what its descendants inherit.
//
// A reference to a property that is declared nowhere, or whose value is
// invalid (it holds a reference that cannot be resolved, or it is part of a
// reference cycle), takes its fallback, itself resolved; without a usable
// fallback the reference is left as written. Substitution can grow a value
// exponentially, so nesting depth, the size of one resolved value and the
// bytes produced per call are capped; a reference that would pass a cap is
// left as written, fallback or not.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane {

struct VariableLimits {
  std::size_t max_depth = 32;                           // references inside references
  std::size_t max_value_size = 64 * 1024;               // bytes of one resolved value
  std::size_t max_total_size = std::size_t{16} << 20;  // bytes substituted per call
};

// A custom property declaration: the name (starting with "--", as the
// tokenizer decoded it) and the raw value (white space, comments and any
// "!important" marker included). Views into text that outlives the scope.
struct CustomProperty {
  std::string_view name;
  std::string_view value;
};

// Whether a value may hold a var() reference: a cheap test that avoids
// tokenizing the others.
[[nodiscard]] bool may_reference_variables(std::string_view value);

// The custom properties in scope while the document is walked in tree order:
// enter() an element with its own declarations, substitute() its values,
// leave() it after its descendants.
class CssVariables {
 public:
  explicit CssVariables(VariableLimits limits = {});

  // Opens the scope of an element that declares `own` (one declaration per
  // name) and resolves them.
  void enter(std::span<const CustomProperty> own);
  // Closes the innermost scope opened by enter().
  void leave();

  // Appends `value` to `out` with every var() reference that resolves
  // replaced by its value, in the innermost scope. Returns whether every
  // reference was replaced.
  bool substitute(std::string_view value, std::string& out);

 private:
  enum class State : std::uint8_t { Unresolved, Resolving, Resolved, Invalid, Unavailable };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Binding {
    std::string_view name;
    std::string_view raw;    // trimmed, without the importance marker
    std::size_t offset = 0;  // the resolved value in arena_
    std::size_t length = 0;
    std::uint32_t shadowed = kNone;  // the binding of the same name this one hides
    State state = State::Unresolved;
    bool in_cycle = false;
    // Resolving it from this depth on runs into the depth cap; from a
    // shallower one it may not. Kept so that no depth is tried twice.
    std::size_t too_deep_from = static_cast<std::size_t>(-1);
  };
  enum class Lookup : std::uint8_t { Found, Missing, Invalid, Unavailable };
  struct Outcome {
    bool complete = true;      // every reference replaced
    bool capped = false;       // some reference left as written because of a size cap
    bool too_deep = false;     // some reference left as written because of the depth cap
  };

  Lookup lookup(std::string_view name, std::size_t depth, std::string_view& value);
  Lookup resolve(std::uint32_t index, std::size_t depth);
  Outcome substitute_at(std::string_view value, std::string& out, std::size_t depth);
  std::string& scratch(std::size_t depth);

  VariableLimits limits_;
  std::vector<Binding> bindings_;
  std::unordered_map<std::string_view, std::uint32_t> innermost_;  // name -> binding
  struct Frame {
    std::size_t first_binding;
    std::size_t arena_size;
  };
  std::vector<Frame> frames_;
  std::string arena_;  // resolved values of the open scopes
  std::vector<std::uint32_t> resolving_;  // bindings being resolved, outermost first
  std::vector<std::string> scratch_;      // one buffer per depth
  std::size_t produced_ = 0;              // bytes substituted so far
};

}  // namespace morvane
