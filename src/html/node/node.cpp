/*
 * Splits a class attribute value in one pass, hashing each name once and using that hash for both
 * the caller's array and the bloom bits.
 */
#include "html/node/node.h"

#include "base/hash.h"

namespace morvane::html {

std::uint64_t class_bloom_bits(std::string_view class_name) {
  return class_bloom_bits_of_hash(base::hash_text(class_name));
}

ClassValue ClassValue::of(TextView value, std::vector<std::uint64_t>& name_hashes) {
  const std::string_view text = value;
  ClassValue result;
  result.value_ = value;
  check_invariant(name_hashes.size() < (std::size_t{1} << 31), "Size overflow");
  // Taken before anything is appended, so it marks this value's first hash; the field has 31 bits,
  // hence the limit above.
  result.first_name_hash_ = static_cast<std::uint32_t>(name_hashes.size());
  std::uint64_t bloom = 0;
  std::size_t pieces = 0;
  std::size_t first_length = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && is_class_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < n && !is_class_separator(text[i])) ++i;
    if (i > start) {
      if (pieces == 0) first_length = i - start;
      ++pieces;
      const std::uint64_t hash = base::hash_text(text.substr(start, i - start));
      name_hashes.push_back(hash);
      bloom |= class_bloom_bits_of_hash(hash);
    }
  }
  // For "a b" the first length is 1 but n is 3, so it is not single; the piece count rules out an
  // empty value.
  result.single_ = pieces > 0 && first_length == n;
  result.bloom_ = bloom;
  return result;
}

}  // namespace morvane::html
