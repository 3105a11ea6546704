#pragma once
// A Bloom filter over the local names, ids and class names of an element's
// ancestors (the elements its parent links reach), which may hold the
// element's own keys too, and the keys that go into it. A selector's
// compounds left of a descendant or child combinator must each match one of
// the subject's ancestors, so a subject whose filter lacks one of their keys
// cannot match; one that has them all is still tested by the full matcher
// (the filter only ever says "cannot").

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/hash.h"
#include "html/node/atom.h"

namespace morvane::html {

// One key of the filter. Names, ids and classes are kept apart, so that an
// id "td" does not stand for an element named td.
struct AncestorKey {
  std::uint64_t value;

  [[nodiscard]] static AncestorKey of_name(Atom local) { return {mix(local.id, 0x9E3779B97F4A7C15ull)}; }
  // `hash` is base::hash_text, spread well already: its high bits, which
  // neither the index's tables nor the class bloom bits start from, salted.
  [[nodiscard]] static AncestorKey of_id(std::uint64_t hash) { return {std::rotr(hash, 40) ^ 0xC2B2AE3D27D4EB4Full}; }
  [[nodiscard]] static AncestorKey of_class(std::uint64_t hash) {
    return {std::rotr(hash, 40) ^ 0x165667B19E3779F9ull};
  }

 private:
  // A 64-bit finalizer, so that close atom ids spread over the whole filter.
  [[nodiscard]] static constexpr std::uint64_t mix(std::uint64_t x, std::uint64_t salt) {
    x ^= salt;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
  }
};

// 256 bits, two per key: the forty-odd distinct keys of a deep email
// table's ancestor chain set about a quarter of the bits, so a selector
// asking for one absent key is let through about once in fifteen. Aligned
// so that a filter never straddles two cache lines.
struct alignas(32) AncestorFilter {
  static constexpr std::size_t kWords = 4;
  std::uint64_t words[kWords] = {0, 0, 0, 0};

  void add(AncestorKey key) {
    const std::uint64_t h = key.value;
    words[(h >> 6) & 3] |= std::uint64_t{1} << (h & 63);
    words[(h >> 14) & 3] |= std::uint64_t{1} << ((h >> 8) & 63);
  }
  void add(const AncestorFilter& other) {
    for (int i = 0; i < 4; ++i) words[i] |= other.words[i];
  }
  [[nodiscard]] bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  [[nodiscard]] bool has_all(const AncestorFilter& required) const {
    for (std::size_t w = 0; w < kWords; ++w) {
      if ((words[w] & required.words[w]) != required.words[w]) return false;
    }
    return true;
  }
};

// A filter of required keys as a test reads it: only the words that hold
// bits, each with its bits (most selectors ask for one or two keys).
class RequiredWords {
 public:
  RequiredWords() = default;
  explicit RequiredWords(const AncestorFilter& required) {
    for (std::size_t w = 0; w < AncestorFilter::kWords; ++w) {
      if (required.words[w] != 0) needs_[count_++] = Need{w, required.words[w]};
    }
  }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  // Whether `filter` has every required bit.
  [[nodiscard]] bool passed_by(const AncestorFilter& filter) const {
    for (std::size_t k = 0; k < count_; ++k) {
      if ((filter.words[needs_[k].word] & needs_[k].bits) != needs_[k].bits) return false;
    }
    return true;
  }

 private:
  struct Need {
    std::size_t word = 0;
    std::uint64_t bits = 0;
  };
  Need needs_[AncestorFilter::kWords];
  std::size_t count_ = 0;
};

}  // namespace morvane::html
