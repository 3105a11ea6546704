#pragma once
// Constant sets and maps over static atoms, so that the tree builder's
// name tests ("is this a special element?") are a bit test.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "html/node/atom.h"

namespace morvane::html {

class AtomSet {
 public:
  constexpr AtomSet(std::initializer_list<Atom> atoms) {
    for (Atom a : atoms) bits_[a.id / 64] |= std::uint64_t{1} << (a.id % 64);
  }
  [[nodiscard]] constexpr bool contains(Atom a) const {
    return a.id < atoms::static_count && ((bits_[a.id / 64] >> (a.id % 64)) & 1) != 0;
  }

 private:
  std::array<std::uint64_t, (atoms::static_count + 63) / 64> bits_{};
};

// A map from static atoms to static atoms; unmapped atoms map to themselves.
class AtomMap {
 public:
  struct Pair {
    Atom from;
    Atom to;
  };
  constexpr AtomMap(std::initializer_list<Pair> pairs) {
    for (const Pair& p : pairs) to_[p.from.id] = static_cast<std::uint16_t>(p.to.id + 1);
  }
  [[nodiscard]] constexpr Atom operator()(Atom a) const {
    if (a.id >= atoms::static_count || to_[a.id] == 0) return a;
    return Atom{static_cast<std::uint32_t>(to_[a.id] - 1)};
  }

 private:
  std::array<std::uint16_t, atoms::static_count> to_{};
};

[[nodiscard]] constexpr bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace morvane::html
