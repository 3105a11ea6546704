#include "html/node/atom_lookup.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace morvane::html {
namespace {

constexpr std::string_view kText[] = {
#define MORVANE_ATOM(ident, text) std::string_view(text),
#include "html/node/atom_list.inc"
#undef MORVANE_ATOM
};
constexpr std::size_t kCount = std::size(kText);

constexpr std::size_t kSlots = 2048;  // a power of two, over 4x the atoms
static_assert(kCount * 4 <= kSlots);

// A name of up to 16 bytes is described exactly by its length and two words
// built from overlapping loads of its first and last bytes, so the probe
// compares two integers instead of calling memcmp. Longer names compare the
// words first and then the bytes.
struct Key {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

template <std::size_t N>
constexpr std::uint64_t load(const char* p) {
  std::uint64_t v = 0;
  if consteval {
    for (std::size_t i = 0; i < N; ++i) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  } else {
    if constexpr (N == 8) {
      std::memcpy(&v, p, 8);
    } else {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      v = w;
    }
  }
  return v;
}

constexpr Key key_of(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n >= 8) return Key{load<8>(p), load<8>(p + n - 8)};
  if (n >= 4) return Key{load<4>(p) | (load<4>(p + n - 4) << 32), 0};
  if (n == 0) return Key{};
  return Key{std::uint64_t{static_cast<unsigned char>(p[0])} |
                 (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
                 (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16),
             0};
}

constexpr std::size_t slot_of(const Key& k, std::size_t n) {
  const std::uint64_t h = (k.a ^ (k.b * 0xC2B2AE3D27D4EB4FULL) ^ n) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h >> 53) & (kSlots - 1);
}

// A slot holds the atom's id + 1 (0 = empty) and, above it, the length of
// its name, so that a probe rejects a name of another length without
// reading the keys.
constexpr std::uint32_t kIdBits = 16;
constexpr std::uint32_t kIdMask = (1u << kIdBits) - 1;
static_assert(kCount < kIdMask);

struct Table {
  std::array<std::uint32_t, kSlots> slot{};
  std::array<Key, kCount> keys{};
};

constexpr Table build() {
  Table t;
  for (std::size_t id = 0; id < kCount; ++id) {
    t.keys[id] = key_of(kText[id]);
    std::size_t i = slot_of(t.keys[id], kText[id].size());
    while (t.slot[i] != 0) i = (i + 1) & (kSlots - 1);
    t.slot[i] = static_cast<std::uint32_t>(id + 1) | static_cast<std::uint32_t>(kText[id].size() << kIdBits);
  }
  return t;
}

constexpr Table kTable = build();

// Every static atom is short enough for its length to fit above the id.
static_assert([] {
  for (const std::string_view text : kText)
    if (text.size() >= (std::size_t{1} << (32 - kIdBits))) return false;
  return true;
}());

// Names of up to 16 bytes match on the keys alone; longer ones are
// confirmed on the bytes, since the keys cover only their ends.
template <bool kConfirmBytes>
[[gnu::always_inline]] inline std::uint32_t probe(std::string_view name) {
  const Key k = key_of(name);
  const std::size_t n = name.size();
  const auto length = static_cast<std::uint32_t>(n << kIdBits);
  for (std::size_t i = slot_of(k, n);; i = (i + 1) & (kSlots - 1)) {
    const std::uint32_t s = kTable.slot[i];
    if (s == 0) return kNoStaticAtom;
    if ((s & ~kIdMask) != length) continue;
    const std::size_t id = (s & kIdMask) - 1u;
    const Key& c = kTable.keys[id];
    if (c.a == k.a && c.b == k.b && (!kConfirmBytes || std::memcmp(kText[id].data(), name.data(), n) == 0))
      return static_cast<std::uint32_t>(id);
  }
}

// Out of line, so that the usual lookup calls nothing and saves no
// registers.
[[gnu::noinline]] std::uint32_t long_static_atom_id(std::string_view name) {
  if (name.size() >= (std::size_t{1} << (32 - kIdBits))) return kNoStaticAtom;
  return probe<true>(name);
}

}  // namespace

std::uint32_t static_atom_id(std::string_view name) {
  if (name.size() > 16) return long_static_atom_id(name);
  return probe<false>(name);
}

}  // namespace morvane::html
