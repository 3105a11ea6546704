#include "html/node/atom.h"

#include <algorithm>

#include "html/node/atom_lookup.h"

namespace morvane::html {
namespace {

// Documents have a handful of names the parser does not know, if any: the
// first block and list hold that many without growing.
constexpr std::size_t kBlockBytes = 256;
constexpr std::size_t kFirstAtoms = 16;

}  // namespace

Atom AtomTable::intern(std::string_view text) {
  if (auto atom = find(text)) return *atom;
  const auto id = static_cast<std::uint32_t>(atoms::static_count + dynamic_.size());
  if (text.size() > block_room_) {
    block_room_ = std::max(kBlockBytes, text.size());
    block_free_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(block_room_)).get();
    if (dynamic_.empty()) dynamic_.reserve(kFirstAtoms);
  }
  text.copy(block_free_, text.size());
  const std::string_view stored = dynamic_.emplace_back(block_free_, text.size());
  block_free_ += text.size();
  block_room_ -= text.size();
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
