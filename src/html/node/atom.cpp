#include "html/node/atom.h"

#include <array>

namespace morvane::html {
namespace {

constexpr const auto& kStaticText = atoms::static_text;

const std::unordered_map<std::string_view, std::uint32_t>& static_index() {
  static const auto index = [] {
    std::unordered_map<std::string_view, std::uint32_t> m;
    m.reserve(kStaticText.size() * 2);
    for (std::uint32_t i = 0; i < kStaticText.size(); ++i) m.emplace(kStaticText[i], i);
    return m;
  }();
  return index;
}

}  // namespace

std::optional<Atom> find_static_atom(std::string_view text) {
  const auto& index = static_index();
  if (auto it = index.find(text); it != index.end()) return Atom{it->second};
  return std::nullopt;
}

Atom AtomTable::intern(std::string_view text) {
  if (auto atom = find(text)) return *atom;
  const auto id = static_cast<std::uint32_t>(atoms::static_count + dynamic_.size());
  const std::string& stored = dynamic_.emplace_back(text);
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
