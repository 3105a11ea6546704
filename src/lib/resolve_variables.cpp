#include "lib/resolve_variables.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <optional>
#include <vector>

#include "css/declaration_list.h"
#include "css/importance.h"

namespace morvane {
namespace {

[[nodiscard]] bool is_custom_property(std::string_view name) { return name.starts_with("--"); }

// One declaration of a custom property as the written attribute will hold
// it.
struct Written {
  std::string_view name;
  std::string_view value;
  bool important;
};

// Collects an element's own custom properties into `own` (one per name).
// `scratch` and `attribute_parser` storage are reused by the caller.
class OwnProperties {
 public:
  void collect(const html::Document& document, const html::ElementData& element, const ElementStyleMap* inlined,
               std::vector<CustomProperty>& own) {
    own.clear();
    written_.clear();
    // The attribute's own declarations, in order; items that do not parse
    // are passed over, as a browser passes over them. The parser's decoded
    // names live as long as the parser, which lives until the next element.
    const std::optional<std::string_view> attribute = document.attribute(element, html::atoms::style);
    if (attribute && attribute->find("--") != std::string_view::npos) {
      parser_.emplace(*attribute);
      while (auto item = parser_->next()) {
        const auto* declaration = std::get_if<css::Declaration>(&*item);
        if (declaration == nullptr || !is_custom_property(declaration->name)) continue;
        written_.push_back(Written{declaration->name, declaration->value,
                                   css::importance_of(declaration->value).important});
      }
    }
    first_.clear();
    for (std::size_t i = 0; i < written_.size(); ++i) first_.try_emplace(written_[i].name, i);
    if (inlined != nullptr) {
      for (const ElementStyleMap::Item item : *inlined) {
        if (!is_custom_property(item.name)) continue;
        const std::string_view value = item.value;
        const auto first = first_.find(item.name);
        if (first == first_.end()) {
          own.push_back(CustomProperty{item.name, value});
          continue;
        }
        // Only the first declaration of the name is replaced, and only by an
        // important value, which is written without its marker.
        Written& w = written_[first->second];
        if (item.important && !w.important) w = Written{w.name, value, false};
      }
    }
    // Per name, the declaration a browser uses: the last important one, or
    // else the last one.
    winner_.clear();
    for (std::size_t i = 0; i < written_.size(); ++i) {
      auto [it, inserted] = winner_.try_emplace(written_[i].name, i);
      if (!inserted && (written_[i].important || !written_[it->second].important)) it->second = i;
    }
    for (std::size_t i = 0; i < written_.size(); ++i) {
      if (winner_[written_[i].name] == i) own.push_back(CustomProperty{written_[i].name, written_[i].value});
    }
  }

 private:
  std::optional<css::DeclarationListParser> parser_;
  std::vector<Written> written_;
  std::unordered_map<std::string_view, std::size_t> first_;
  std::unordered_map<std::string_view, std::size_t> winner_;
};

}  // namespace

SubstitutedValues resolve_variables(const html::Document& document, const StyleMap& styles, VariableLimits limits) {
  SubstitutedValues substituted;
  CssVariables variables(limits);
  OwnProperties collector;
  std::vector<CustomProperty> own;
  std::string out;

  // Depth-first in tree order, without recursion: enter an element, walk
  // its children, leave it.
  html::OptionalNodeId next = document[html::DOCUMENT_ROOT].first_child;
  std::vector<html::NodeId> open;
  while (next || !open.empty()) {
    if (!next) {
      const html::NodeId done = open.back();
      open.pop_back();
      variables.leave();
      next = document[done].next_sibling;
      continue;
    }
    const html::NodeId id = *next;
    const html::ElementData* element = document[id].data.element();
    if (element == nullptr) {
      next = document[id].next_sibling;
      continue;
    }
    // Nothing is inlined into an ignored element.
    std::optional<ElementStyleMap> found;
    if (!element->inlining_ignored) found = styles.find(id);
    const ElementStyleMap* inlined = found ? &*found : nullptr;
    collector.collect(document, *element, inlined, own);
    variables.enter(own);
    if (inlined != nullptr) {
      for (const ElementStyleMap::Item item : *inlined) {
        if (is_custom_property(item.name) || !may_reference_variables(item.value)) continue;
        out.clear();
        variables.substitute(item.value, out);
        if (out != item.value) substituted.add(id, item.declaration, out);
      }
    }
    open.push_back(id);
    next = document[id].first_child;
  }
  return substituted;
}

}  // namespace morvane
