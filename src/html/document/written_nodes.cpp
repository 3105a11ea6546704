#include "html/document/written_nodes.h"

#include <span>
#include <vector>

namespace morvane::html {
namespace {

// Fresh arrays from this size on are counted: below it the pages are few,
// and the count costs more than it saves.
constexpr std::size_t kCountedFromBytes = std::size_t{1} << 20;

template <typename T>
bool is_fresh(const std::vector<T>& array, const void* recycled) {
  return !array.empty() && array.data() != recycled;
}

template <typename T>
std::size_t fresh_bytes(const std::vector<T>& array, const void* recycled) {
  return is_fresh(array, recycled) ? array.size() * sizeof(T) : 0;
}

template <typename T>
base::PageCountdown countdown_if_fresh(const std::vector<T>& array, const void* recycled) {
  if (!is_fresh(array, recycled)) return {};
  return base::PageCountdown(array.data(), array.size() * sizeof(T));
}

}  // namespace

std::optional<WrittenNodes> WrittenNodes::of(const Document& document) {
  const Document::Recycled& recycled = document.recycled_;
  const std::size_t fresh = fresh_bytes(document.nodes, recycled.nodes) +
                            fresh_bytes(document.attributes_, recycled.attributes) +
                            fresh_bytes(document.classes_, recycled.classes);
  if (fresh < kCountedFromBytes) return std::nullopt;
  return WrittenNodes(document);
}

WrittenNodes::WrittenNodes(const Document& document)
    : document_(document),
      nodes_(countdown_if_fresh(document.nodes, document.recycled_.nodes)),
      attributes_(countdown_if_fresh(document.attributes_, document.recycled_.attributes)),
      classes_(countdown_if_fresh(document.classes_, document.recycled_.classes)) {
  nodes_.add_each(document.nodes.data(), document.nodes.size(), sizeof(Node));
  // Shared attribute lists and class values (an element and its copies)
  // are counted once for every element that reads them.
  for (const Node& node : document.nodes) {
    each_element_record(node, [](base::PageCountdown& countdown, const void* data, std::size_t bytes) {
      countdown.add(data, bytes);
    });
  }
}

template <typename Step>
void WrittenNodes::each_element_record(const Node& node, Step step) {
  const ElementData* element = node.data.element();
  if (element == nullptr) return;
  const std::span<const Attribute> attributes = document_.attributes(*element);
  step(attributes_, attributes.data(), attributes.size_bytes());
  if (const ClassValue* class_value = document_.class_value(*element)) step(classes_, class_value, sizeof(ClassValue));
}

void WrittenNodes::done(const Node& node) {
  each_element_record(node, [](base::PageCountdown& countdown, const void* data, std::size_t bytes) {
    countdown.done(data, bytes);
  });
  // The node's own record last: the element's data is read from it.
  nodes_.done(&node, sizeof(Node));
}

}  // namespace morvane::html
