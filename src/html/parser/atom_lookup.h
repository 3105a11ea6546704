#pragma once
// A fast path for interning the names the tokenizer delivers: an
// open-addressed table over the static atoms, probed with a cheap hash.
// Almost every tag and attribute name in real documents is a static atom.

#include <optional>
#include <string_view>

#include "html/node/atom.h"

namespace morvane::html {

[[nodiscard]] std::optional<Atom> lookup_static_atom(std::string_view name);

}  // namespace morvane::html
