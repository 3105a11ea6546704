#include "html/node/node.h"

#include "base/hash.h"

namespace morvane::html {

std::uint64_t class_bloom_bits(std::string_view class_name) {
  return class_bloom_bits_of_hash(base::hash_text(class_name));
}

ClassValue ClassValue::of(TextView value) {
  const std::string_view text = value;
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
      bloom |= class_bloom_bits(text.substr(start, i - start));
    }
  }
  ClassValue result;
  result.value_ = value;
  result.kind_ = pieces > 0 && first_length == n ? Kind::Single : Kind::Multiple;
  result.bloom_ = bloom;
  return result;
}

}  // namespace morvane::html
