#include "html/parser/sink.h"

#include <utility>

namespace morvane::html {
namespace {

constexpr std::string_view kIgnore = "ignore";
constexpr std::string_view kStylesheet = "stylesheet";

// A stylesheet link needs rel exactly "stylesheet" and a non-empty href;
// namespaces are not looked at.
bool is_stylesheet_link(const std::vector<Attribute>& attributes) {
  bool stylesheet = false;
  bool href = false;
  for (const Attribute& a : attributes) {
    if (a.name.local == atoms::rel && a.value == kStylesheet) {
      stylesheet = true;
    } else if (a.name.local == atoms::href && !a.value.empty()) {
      href = true;
    }
    if (stylesheet && href) return true;
  }
  return false;
}

}  // namespace

void DocumentSink::reserve_for_input(std::size_t bytes) {
  const std::size_t nodes = doc_.nodes.size() + bytes / 24;
  if (nodes > doc_.nodes.capacity()) doc_.nodes.reserve(nodes);
  const std::size_t elements = doc_.elements.size() + bytes / 40;
  if (elements > doc_.elements.capacity()) doc_.elements.reserve(elements);
}

NodeId DocumentSink::create_element(QualifiedName name, std::vector<Attribute> attributes,
                                    ElementFlags) {
  bool ignored = false;
  for (const Attribute& a : attributes) {
    if (a.name.local == atoms::data_morvane && a.value == kIgnore) {
      ignored = true;
      break;
    }
  }
  enum class Record { None, Style, Link } record = Record::None;
  if (!ignored && name.ns == atoms::ns_html) {
    if (name.local == atoms::style) {
      record = Record::Style;
    } else if (name.local == atoms::link && is_stylesheet_link(attributes)) {
      record = Record::Link;
    }
  }
  auto [id, element] =
      doc_.emplace_node<ElementData>(name, std::move(attributes), std::nullopt, ignored);
  element.take_class_attribute();
  doc_.elements.push_back(id);
  if (record == Record::Style) doc_.styles.push_back(id);
  if (record == Record::Link) doc_.linked_stylesheets.push_back(id);
  return id;
}

NodeId DocumentSink::create_comment(std::string_view text) {
  return doc_.emplace_node<NodeData::Comment>(std::string(text)).first;
}

void DocumentSink::append_text(NodeId parent, std::string_view text) {
  if (const OptionalNodeId last = doc_[parent].last_child) {
    if (auto* t = doc_[*last].data.get_if<NodeData::Text>()) {
      t->text.append(text);
      return;
    }
  }
  const NodeId node = doc_.emplace_node<NodeData::Text>(std::string(text)).first;
  doc_.append(parent, node);
}

void DocumentSink::insert_text_before(NodeId sibling, std::string_view text) {
  if (const OptionalNodeId previous = doc_[sibling].previous_sibling) {
    if (auto* t = doc_[*previous].data.get_if<NodeData::Text>()) {
      t->text.append(text);
      return;
    }
  }
  const NodeId node = doc_.emplace_node<NodeData::Text>(std::string(text)).first;
  doc_.insert_before(sibling, node);
}

void DocumentSink::append_based_on_parent_node(NodeId element, NodeId previous_element,
                                               NodeId node) {
  if (doc_[element].parent) {
    insert_before(element, node);
  } else {
    append(previous_element, node);
  }
}

void DocumentSink::append_text_based_on_parent_node(NodeId element, NodeId previous_element,
                                                    std::string_view text) {
  if (doc_[element].parent) {
    insert_text_before(element, text);
  } else {
    append_text(previous_element, text);
  }
}

void DocumentSink::append_doctype_to_document(std::string_view name, std::string_view public_id,
                                              std::string_view system_id) {
  const NodeId node = doc_.emplace_node<NodeData::Doctype>(std::string(name), std::string(public_id),
                                                           std::string(system_id))
                          .first;
  doc_.append(DOCUMENT_ROOT, node);
}

const QualifiedName& DocumentSink::elem_name(NodeId node) const {
  const ElementData* element = doc_[node].data.element();
  check_invariant(element != nullptr, "Not an element");
  return element->name;
}

void DocumentSink::add_attrs_if_missing(NodeId node, std::vector<Attribute> attributes) {
  ElementData* element = doc_[node].data.element();
  check_invariant(element != nullptr, "not an element");
  auto& existing = element->attributes;
  const std::size_t original = existing.size();
  for (Attribute& a : attributes) {
    bool present = false;
    for (std::size_t i = 0; i < original && !present; ++i) present = existing[i].name == a.name;
    if (present) continue;
    // The class attribute lives in the class value: an element that has one
    // keeps it; one that has none gets it, pre-split like at creation.
    if (a.name.local == atoms::class_) {
      if (!element->class_) {
        std::vector<Attribute> only;
        only.push_back(std::move(a));
        element->class_ = ElementData::new_(element->name, std::move(only), false).class_;
      }
      continue;
    }
    existing.push_back(std::move(a));
  }
}

}  // namespace morvane::html
