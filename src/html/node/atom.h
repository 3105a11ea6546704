#pragma once
// Interned names. Element names, attribute names, prefixes and namespaces are
// atoms: small integers that compare by identity. Names the parser knows in
// advance are static atoms with compile-time constants (atoms::div,
// atoms::ns_html); any other name gets a dynamic atom from the AtomTable of
// the document that holds it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane::html {

struct Atom {
  std::uint32_t id = 0;  // 0 is the empty name
  friend constexpr bool operator==(Atom, Atom) = default;
};

namespace atoms {
enum StaticId : std::uint32_t {
#define MORVANE_ATOM(ident, text) ident##_id,
#include "html/node/atom_list.inc"
#undef MORVANE_ATOM
  static_count
};
#define MORVANE_ATOM(ident, text) inline constexpr Atom ident{ident##_id};
#include "html/node/atom_list.inc"
#undef MORVANE_ATOM
// The text of each static atom, by id.
inline constexpr std::array<std::string_view, static_count> static_text = {
#define MORVANE_ATOM(ident, text) std::string_view(text),
#include "html/node/atom_list.inc"
#undef MORVANE_ATOM
};
}  // namespace atoms

// Owns the dynamic atoms of one document. Static atoms need no table: their
// text is known to every table.
class AtomTable {
 public:
  // The atom for `text`, creating a dynamic one on first sight.
  Atom intern(std::string_view text);
  // The atom for `text` if it exists (static, or already interned here).
  // A name that was never interned names no node of the document.
  [[nodiscard]] std::optional<Atom> find(std::string_view text) const;
  // The text of an atom of this table (or of any static atom). Inline for
  // static atoms: the serializer asks for every tag and attribute name.
  [[nodiscard]] std::string_view text(Atom atom) const {
    if (atom.id < atoms::static_count) return atoms::static_text[atom.id];
    return dynamic_text(atom);
  }

 private:
  [[nodiscard]] std::string_view dynamic_text(Atom atom) const;
  // The dynamic atoms' texts, carved from blocks that stay put as the table
  // grows (the index keys are views of them). An empty table holds no
  // memory: a document without dynamic atoms allocates nothing here, nor
  // when it is moved.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  std::size_t block_room_ = 0;
  std::vector<std::string_view> dynamic_;
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

}  // namespace morvane::html
