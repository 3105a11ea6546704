#include "html/parser/char_ref.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"
#include "html/parser/named_entities.h"

namespace morvane::html {
namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The entry named exactly `name`, or null. The pair index leaves a few
// candidates (55 at most), which share the first two bytes.
const NamedEntity* find_exact(std::string_view name) {
  if (name.size() < 2) return nullptr;
  const int slot =
      named_entity_pair_slot(static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[1]));
  if (slot < 0) return nullptr;
  const auto index = named_entity_pair_index();
  const NamedEntity* it = named_entities().data() + index[static_cast<std::size_t>(slot)];
  const NamedEntity* const end = named_entities().data() + index[static_cast<std::size_t>(slot) + 1];
  for (; it != end; ++it) {
    if (it->name.size() == name.size() && std::equal(name.begin() + 2, name.end(), it->name.begin() + 2)) {
      return it;
    }
  }
  return nullptr;
}

}  // namespace

// Every name is ASCII letters and digits with or without a final ';', so the
// longest match is either the whole alphanumeric run plus ';' or, failing
// that, the longest prefix of the run that is a legacy name without ';'.
NamedMatch match_named_entity(std::string_view text) {
  std::size_t run = 0;
  while (run < text.size() && run < kLongestNamedEntity && is_ascii_alnum(text[run])) ++run;
  if (run == 0) return {};
  if (run < text.size() && text[run] == ';') {
    if (const NamedEntity* e = find_exact(text.substr(0, run + 1))) return {run + 1, e->value};
  }
  for (std::size_t n = std::min(run, kLongestLegacyNamedEntity); n >= 2; --n) {  // names have 2+ bytes
    if (const NamedEntity* e = find_exact(text.substr(0, n))) return {n, e->value};
  }
  return {};
}

char32_t numeric_char_ref_value(std::uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return base::kReplacementCharacter;
  if (code >= 0x80 && code <= 0x9F) {
    // windows-1252 for the C1 range; the five holes keep their code point.
    static constexpr char16_t kC1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return kC1[code - 0x80];
  }
  return code;
}

}  // namespace morvane::html
