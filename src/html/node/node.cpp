#include "html/node/node.h"

#include <algorithm>
#include <utility>

#include "base/hash.h"

namespace morvane::html {

std::uint64_t class_bloom_bits(std::string_view class_name) {
  const std::uint64_t h = base::hash_text(class_name);
  return (std::uint64_t{1} << (h % 64)) | (std::uint64_t{1} << ((h >> 32) % 64));
}

namespace {

ClassValue make_class_value(std::string value) {
  std::uint64_t bloom = 0;
  std::size_t pieces = 0;
  std::size_t first_length = 0;
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n) {
    while (i < n && is_class_separator(value[i])) ++i;
    const std::size_t start = i;
    while (i < n && !is_class_separator(value[i])) ++i;
    if (i > start) {
      if (pieces == 0) first_length = i - start;
      ++pieces;
      bloom |= class_bloom_bits(std::string_view(value).substr(start, i - start));
    }
  }
  if (pieces > 0 && first_length == n) return ClassValue{ClassValue::Single{std::move(value)}};
  return ClassValue{ClassValue::Multiple{std::move(value), pieces == 0 ? 0 : bloom}};
}

}  // namespace

ElementData ElementData::new_(QualifiedName name, std::vector<Attribute> attributes,
                              bool inlining_ignored) {
  ElementData data{name, std::move(attributes), std::nullopt, inlining_ignored};
  data.take_class_attribute();
  return data;
}

void ElementData::take_class_attribute() {
  auto& attrs = attributes;
  auto it = std::find_if(attrs.begin(), attrs.end(),
                         [](const Attribute& a) { return a.name.local == atoms::class_; });
  if (it != attrs.end()) {
    std::string value = std::move(it->value);
    // Swap-removal: the last attribute takes the place of the class attribute.
    if (it != attrs.end() - 1) *it = std::move(attrs.back());
    attrs.pop_back();
    class_ = make_class_value(std::move(value));
  }
}

std::optional<std::string_view> ElementData::attribute(Atom local_name) const {
  for (const Attribute& a : attributes) {
    if (a.name.prefix == atoms::empty && a.name.ns == atoms::empty && a.name.local == local_name)
      return std::string_view(a.value);
  }
  return std::nullopt;
}

}  // namespace morvane::html
