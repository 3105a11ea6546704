#include "html/node/atom.h"

#include "html/node/atom_lookup.h"

namespace morvane::html {

Atom AtomTable::intern(std::string_view text) {
  if (auto atom = find(text)) return *atom;
  const auto id = static_cast<std::uint32_t>(atoms::static_count + dynamic_.size());
  auto& block = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size()));
  text.copy(block.get(), text.size());
  const std::string_view stored = dynamic_.emplace_back(block.get(), text.size());
  index_.emplace(stored, id);
  return Atom{id};
}

std::optional<Atom> AtomTable::find(std::string_view text) const {
  if (auto atom = find_static_atom(text)) return atom;
  if (auto it = index_.find(text); it != index_.end()) return Atom{it->second};
  return std::nullopt;
}

std::string_view AtomTable::dynamic_text(Atom atom) const { return dynamic_.at(atom.id - atoms::static_count); }

}  // namespace morvane::html
