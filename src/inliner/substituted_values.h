#pragma once
// Inlined values with their var() references replaced, by element and
// declaration: what the variables pass hands the serializer, which writes
// them in place of the recorded values. Elements without any are absent.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/node/node.h"

namespace morvane {

class SubstitutedValues {
 public:
  struct Value {
    std::uint32_t declaration;  // the recorded declaration it stands for
    std::size_t offset;         // the value in text_
    std::size_t length;
  };

  // Adds `value` for `declaration` on `element`. The values of one element
  // are added one after another, before those of the next element.
  void add(html::NodeId element, std::uint32_t declaration, std::string_view value) {
    auto [it, inserted] = runs_.try_emplace(element.value(), Run{values_.size(), 0});
    values_.push_back(Value{declaration, text_.size(), value.size()});
    text_.append(value);
    ++it->second.count;
  }

  [[nodiscard]] bool empty() const { return values_.empty(); }

  // The substituted values of `element`, in the order they were added.
  [[nodiscard]] std::span<const Value> of(html::NodeId element) const {
    const auto it = runs_.find(element.value());
    if (it == runs_.end()) return {};
    return std::span<const Value>(values_).subspan(it->second.first, it->second.count);
  }

  [[nodiscard]] std::string_view text(const Value& value) const {
    return std::string_view(text_).substr(value.offset, value.length);
  }

 private:
  struct Run {
    std::size_t first;
    std::size_t count;
  };
  std::unordered_map<std::size_t, Run> runs_;  // by NodeId value
  std::vector<Value> values_;
  std::string text_;
};

}  // namespace morvane
