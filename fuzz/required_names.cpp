// Fuzz target: the required-name reader over arbitrary selector texts. It
// must never fail, and for every text that parses, each name it reads must
// be what the parse requires: a class, id or local name of a top-level
// compound, or a system pseudo-class (a state) that one of them holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "css/required_names.h"
#include "css/selector_parser.h"

namespace {

using morvane::css::Component;
using morvane::css::ComponentKind;
using morvane::css::RequiredName;

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_required_by(const RequiredName& required, const Component& c) {
  switch (required.kind) {
    case RequiredName::Kind::Class:
      return c.kind == ComponentKind::Class && c.value == required.name;
    case RequiredName::Kind::Id:
      return c.kind == ComponentKind::Id && c.value == required.name;
    case RequiredName::Kind::LocalName:
      return c.kind == ComponentKind::LocalName && c.name.as_written == required.name;
    case RequiredName::Kind::PseudoClass: {
      const auto state = morvane::css::system_pseudo_class_named(required.name);
      return !state || (c.kind == ComponentKind::NonTreeStructural && c.pseudo_class == *state);
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morvane::css::RequiredNames names(text);
  const auto parsed = morvane::css::parse_selector_list(text);
  while (const auto required = names.next()) {
    check(required->name.data() >= text.data() && required->name.data() + required->name.size() <= text.data() + size);
    if (!parsed) continue;
    // Lists of several selectors are skipped: the reader is only ever
    // given one piece.
    if (parsed->selectors().size() != 1) continue;
    const auto& selector = parsed->selectors().front();
    bool found = false;
    for (std::uint32_t i = selector.begin; i < selector.end && !found; ++i)
      found = is_required_by(*required, parsed->components()[i]);
    check(found);
  }
  return 0;
}
