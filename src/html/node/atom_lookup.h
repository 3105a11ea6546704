#pragma once
// Finding the static atom of a name: an open-addressed table over the
// static atoms, probed with a cheap hash. Almost every tag and attribute
// name in real documents is a static atom, so interning asks here first.

#include <cstdint>
#include <optional>
#include <string_view>

#include "html/node/atom.h"

namespace morvane::html {

// The id of the static atom named `name`, or kNoStaticAtom. A plain integer
// comes back in a register; an optional would go through memory in two
// pieces and be read back in one, which stalls every lookup.
inline constexpr std::uint32_t kNoStaticAtom = 0xFFFFFFFFu;
[[nodiscard]] std::uint32_t static_atom_id(std::string_view name);

// The static atom for `name`, if the name is one of the known names.
[[nodiscard]] inline std::optional<Atom> find_static_atom(std::string_view name) {
  const std::uint32_t id = static_atom_id(name);
  if (id == kNoStaticAtom) return std::nullopt;
  return Atom{id};
}

}  // namespace morvane::html
