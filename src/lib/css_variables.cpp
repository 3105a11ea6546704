#include "lib/css_variables.h"

#include <vector>

#include "base/ascii.h"
#include "base/white_space.h"
#include "css/importance.h"
#include "css/tokenizer.h"

namespace morvane {
namespace {

// A var() reference as written: the custom property's name, the fallback
// (after the comma, up to the closing parenthesis) if any, and where the
// reference ends.
struct Reference {
  std::string_view name;
  bool has_fallback = false;
  std::string_view fallback;
  std::size_t end = 0;
};

// Reads the arguments of a var() whose function token `tokenizer` just
// returned. False when they are not a reference (no custom property name
// first, or something else than "," or ")" after it).
[[nodiscard]] bool read_reference(css::Tokenizer& tokenizer, Reference& ref) {
  tokenizer.skip_whitespace_and_comments();
  const css::Token name = tokenizer.next();
  if (!name.is(css::TokenType::Ident) || !name.value.starts_with("--")) return false;
  ref.name = name.value;
  tokenizer.skip_whitespace_and_comments();
  const css::Token after = tokenizer.next();
  if (after.is(css::TokenType::CloseParenthesis) || after.is(css::TokenType::EndOfInput)) {
    // The end of the value closes what is still open.
    ref.end = after.is(css::TokenType::EndOfInput) ? tokenizer.css().size() : after.end();
    return true;
  }
  if (!after.is(css::TokenType::Comma)) return false;
  const std::size_t fallback_start = after.end();
  // The fallback runs to the ")" that closes var(), past nested blocks.
  std::vector<css::TokenType> blocks;
  tokenizer.skip_until(1u << static_cast<unsigned>(css::TokenType::CloseParenthesis), blocks);
  const std::size_t fallback_end = tokenizer.position();
  const css::Token close = tokenizer.next();
  ref.has_fallback = true;
  ref.fallback = tokenizer.slice(fallback_start, fallback_end);
  ref.end = close.is(css::TokenType::EndOfInput) ? tokenizer.css().size() : close.end();
  return true;
}

}  // namespace

bool may_reference_variables(std::string_view value) {
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    if (at >= 3 && base::equals_ignoring_ascii_case(value.substr(at - 3, 3), "var"))
      return true;
  }
  // An escaped function name ("v\61r(") decodes to var too.
  return value.find('\\') != std::string_view::npos && value.find('(') != std::string_view::npos;
}

// One buffer per depth, made up front: a resolution holds a reference to
// its buffer while deeper ones run.
CssVariables::CssVariables(VariableLimits limits) : limits_(limits), scratch_(limits.max_depth + 1) {}

std::string& CssVariables::scratch(std::size_t depth) { return scratch_[depth]; }

void CssVariables::enter(std::span<const CustomProperty> own) {
  frames_.push_back(Frame{bindings_.size(), arena_.size()});
  const std::uint32_t first = static_cast<std::uint32_t>(bindings_.size());
  for (const CustomProperty& property : own) {
    Binding binding;
    binding.name = property.name;
    // A custom property's value is its text between the colon and the
    // importance marker, without surrounding white space.
    binding.raw = base::trim_white_space(css::without_importance(property.value));
    auto [it, inserted] = innermost_.try_emplace(property.name, static_cast<std::uint32_t>(bindings_.size()));
    if (!inserted) {
      binding.shadowed = it->second;
      it->second = static_cast<std::uint32_t>(bindings_.size());
    }
    bindings_.push_back(binding);
  }
  for (std::uint32_t i = first; i < bindings_.size(); ++i) (void)resolve(i, 0);
}

void CssVariables::leave() {
  if (frames_.empty()) return;
  const Frame frame = frames_.back();
  frames_.pop_back();
  // Innermost first, so each name gets back the binding it hid.
  for (std::size_t i = bindings_.size(); i-- > frame.first_binding;) {
    const Binding& binding = bindings_[i];
    if (binding.shadowed == kNone) {
      innermost_.erase(binding.name);
    } else {
      innermost_[binding.name] = binding.shadowed;
    }
  }
  bindings_.resize(frame.first_binding);
  arena_.resize(frame.arena_size);
}

CssVariables::Lookup CssVariables::resolve(std::uint32_t index, std::size_t depth) {
  switch (bindings_[index].state) {
    case State::Resolved: return Lookup::Found;
    case State::Invalid: return Lookup::Invalid;
    case State::Unavailable: return Lookup::Unavailable;
    case State::Resolving:  // lookup() handles cycles before asking
    case State::Unresolved: break;
  }
  if (depth >= limits_.max_depth || depth >= bindings_[index].too_deep_from) return Lookup::Unavailable;
  bindings_[index].state = State::Resolving;
  resolving_.push_back(index);
  std::string& out = scratch(depth);
  out.clear();
  const Outcome outcome = substitute_at(bindings_[index].raw, out, depth + 1);
  resolving_.pop_back();
  Binding& binding = bindings_[index];
  // Every property of a cycle is invalid, whatever fallbacks it has.
  if (binding.in_cycle) {
    binding.state = State::Invalid;
    return Lookup::Invalid;
  }
  if (outcome.too_deep && depth > 0) {
    // Too deep from here, perhaps not from a shallower start.
    binding.state = State::Unresolved;
    binding.too_deep_from = depth;
    return Lookup::Unavailable;
  }
  if (outcome.capped || outcome.too_deep || out.size() > limits_.max_value_size) {
    binding.state = State::Unavailable;
    return Lookup::Unavailable;
  }
  if (!outcome.complete) {
    binding.state = State::Invalid;
    return Lookup::Invalid;
  }
  binding.offset = arena_.size();
  binding.length = out.size();
  arena_.append(out);
  binding.state = State::Resolved;
  return Lookup::Found;
}

CssVariables::Lookup CssVariables::lookup(std::string_view name, std::size_t depth, std::string_view& value) {
  const auto it = innermost_.find(name);
  if (it == innermost_.end()) return Lookup::Missing;
  const std::uint32_t index = it->second;
  if (bindings_[index].state == State::Resolving) {
    // A cycle: every binding from that one to the innermost being resolved
    // is part of it.
    for (std::size_t k = resolving_.size(); k-- > 0;) {
      bindings_[resolving_[k]].in_cycle = true;
      if (resolving_[k] == index) break;
    }
    return Lookup::Invalid;
  }
  const Lookup result = resolve(index, depth);
  if (result == Lookup::Found) {
    const Binding& binding = bindings_[index];
    value = std::string_view(arena_).substr(binding.offset, binding.length);
  }
  return result;
}

bool CssVariables::substitute(std::string_view value, std::string& out) {
  if (!may_reference_variables(value)) {
    out.append(value);
    return true;
  }
  return substitute_at(value, out, 0).complete;
}

CssVariables::Outcome CssVariables::substitute_at(std::string_view value, std::string& out, std::size_t depth) {
  Outcome outcome;
  if (!may_reference_variables(value)) {
    out.append(value);
    return outcome;
  }
  const std::size_t out_start = out.size();
  css::Tokenizer tokenizer(value);
  std::size_t copied = 0;
  for (css::Token t = tokenizer.next(); !t.is(css::TokenType::EndOfInput); t = tokenizer.next()) {
    if (!t.is(css::TokenType::Function) || !base::equals_ignoring_ascii_case(t.value, "var")) continue;
    Reference ref;
    if (!read_reference(tokenizer, ref)) {
      // A var() without a custom property name is left as written, whole.
      tokenizer.seek(t.end());
      std::vector<css::TokenType> blocks(1, css::TokenType::CloseParenthesis);
      tokenizer.skip_blocks(blocks);
      outcome.complete = false;
      continue;
    }
    const std::size_t mark = out.size();
    out.append(value.substr(copied, t.start - copied));
    bool replaced = false;
    if (depth >= limits_.max_depth) {
      outcome.too_deep = true;
    } else {
      std::string_view found;
      const Lookup result = lookup(ref.name, depth, found);
      if (result == Lookup::Found) {
        if (produced_ + found.size() <= limits_.max_total_size &&
            out.size() - out_start + found.size() <= limits_.max_value_size) {
          out.append(found);
          produced_ += found.size();
          replaced = true;
        } else {
          outcome.capped = true;
        }
      } else if (result == Lookup::Unavailable) {
        // Which cap it was is the binding's business; from here it is the
        // depth only if the binding may still resolve from higher up.
        const auto it = innermost_.find(ref.name);
        const bool transient = it != innermost_.end() && bindings_[it->second].state == State::Unresolved;
        (transient ? outcome.too_deep : outcome.capped) = true;
      } else if (ref.has_fallback) {
        const Outcome fallback = substitute_at(base::trim_white_space(ref.fallback), out, depth + 1);
        const bool fits = out.size() - out_start <= limits_.max_value_size;
        replaced = fallback.complete && fits;
        outcome.capped = outcome.capped || fallback.capped || !fits;
        outcome.too_deep = outcome.too_deep || fallback.too_deep;
      }
    }
    if (replaced) {
      copied = ref.end;
    } else {
      // Left as written, fallback and all.
      out.resize(mark);
      outcome.complete = false;
    }
    tokenizer.seek(ref.end);
  }
  if (copied == 0) {
    out.resize(out_start);
    out.append(value);
    return outcome;
  }
  out.append(value.substr(copied));
  return outcome;
}

}  // namespace morvane
