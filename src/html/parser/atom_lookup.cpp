/*
 * Maps a name to its static atom through an open-addressed table that is built at compile time.
 * build() and lookup_static_atom() hash a name and step to the next slot in the same way, so a
 * lookup retraces the path of the insertion.
 */
#include "html/parser/atom_lookup.h"

#include <array>
#include <cstdint>

namespace morvane::html {
namespace {

constexpr std::string_view kText[] = {
#define MORVANE_ATOM(ident, text) std::string_view(text),
#include "html/node/atom_list.inc"
#undef MORVANE_ATOM
};

constexpr std::size_t kSlots = 2048;  // a power of two, over 4x the atoms
static_assert(std::size(kText) * 4 <= kSlots);

constexpr std::uint32_t hash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct Table {
  std::array<std::uint16_t, kSlots> slot{};  // atom id + 1; 0 = empty
};

constexpr Table build() {
  Table t;
  for (std::size_t id = 0; id < std::size(kText); ++id) {
    std::size_t i = hash(kText[id]) & (kSlots - 1);
    while (t.slot[i] != 0) i = (i + 1) & (kSlots - 1);
    t.slot[i] = static_cast<std::uint16_t>(id + 1);
  }
  return t;
}

constexpr Table kTable = build();

}  // namespace

std::optional<Atom> lookup_static_atom(std::string_view name) {
  // An empty slot ends the search for an unknown name; the table is at most a quarter full, so one
  // is reached.
  for (std::size_t i = hash(name) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const std::uint16_t s = kTable.slot[i];
    if (s == 0) return std::nullopt;
    if (kText[s - 1] == name) return Atom{static_cast<std::uint32_t>(s - 1)};
  }
}

}  // namespace morvane::html
