/*
 * Carries out the tree builder's requests on the Document it owns. Input comes in first, borrowed
 * or as a preprocessed copy; elements are then created unlinked and placed by separate append or
 * insert calls. Creating an element also files its id in the document's lists, in creation order,
 * whether or not the node is ever linked. Text goes into a neighboring text node where there is
 * one, so a run of text requests at one place grows a single node.
 */
#include "html/parser/sink.h"

#include <utility>

#include "html/parser/input_stream.h"

namespace morvane::html {
namespace {

constexpr std::string_view kIgnore = "ignore";
constexpr std::string_view kStylesheet = "stylesheet";

// A stylesheet link needs rel exactly "stylesheet" and a non-empty href;
// namespaces are not looked at.
bool is_stylesheet_link(std::span<const Attribute> attributes) {
  // The two conditions are collected separately, so href may come before or after rel. With
  // rel="stylesheet" and href="" the second flag stays false and the link does not count.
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

std::string_view DocumentSink::take_input(std::string_view html, InputEncoding encoding) {
  // An unchanged prefix as long as the whole input means preprocessing has nothing to do, so no
  // copy is made. Otherwise the whole text is preprocessed from its start, not just the part
  // behind the prefix.
  if (unchanged_prefix(html, encoding) == html.size()) {
    doc_.set_input(html);
    return html;
  }
  std::string preprocessed;
  preprocess_input(html, preprocessed);
  // The view returned is the one the document gives for its adopted string. A view of the local
  // string would not do, as that string is moved from and ends with this call.
  return doc_.adopt_input(std::move(preprocessed));
}

NodeId DocumentSink::create_element(QualifiedName name, std::span<const Attribute> attributes, ElementFlags) {
  // An element with data-morvane="ignore" still gets its node and its place in `elements`, but is
  // kept out of `styles` and `linked_stylesheets`.
  bool ignored = false;
  for (const Attribute& a : attributes) {
    if (a.name.local == atoms::data_morvane && a.value == kIgnore) {
      ignored = true;
      break;
    }
  }
  // One element goes into at most one of the two extra lists. The namespace has to be HTML: a
  // `style` element inside `svg`, with the SVG namespace, is recorded in `elements` alone.
  enum class Record { None, Style, Link } record = Record::None;
  if (!ignored && name.ns == atoms::ns_html) {
    if (name.local == atoms::style) {
      record = Record::Style;
    } else if (name.local == atoms::link && is_stylesheet_link(attributes)) {
      record = Record::Link;
    }
  }
  const NodeId id = doc_.push_element(name, attributes, ignored);
  doc_.elements.push_back(id);
  if (record == Record::Style) doc_.styles.push_back(id);
  if (record == Record::Link) doc_.linked_stylesheets.push_back(id);
  return id;
}

NodeId DocumentSink::create_element_like(NodeId element) {
  const ElementData* data = doc_[element].data.element();
  check_invariant(data != nullptr, "Not an element");
  // The token's attributes are the stored ones plus the class attribute, and
  // none of the rules below looks at the class: the recording is the same.
  const bool style = !data->inlining_ignored && data->name.ns == atoms::ns_html && data->name.local == atoms::style;
  // Both flags are worked out before the copy is pushed, so `data` is not read again once the
  // document has grown. Changes to the rules in create_element have to be made here too.
  const bool link = !data->inlining_ignored && data->name.ns == atoms::ns_html && data->name.local == atoms::link &&
                    is_stylesheet_link(doc_.attributes(*data));
  const NodeId id = doc_.push_element_copy(*data);
  doc_.elements.push_back(id);
  if (style) doc_.styles.push_back(id);
  if (link) doc_.linked_stylesheets.push_back(id);
  return id;
}

NodeId DocumentSink::create_comment(std::string_view text) {
  const TextView kept = doc_.keep(text);
  return doc_.emplace_node<NodeData::Comment>(kept).first;
}

void DocumentSink::append_text(NodeId parent, std::string_view text) {
  // A node is made only when the parent has no children or its last child is not text. Appending
  // "a" and then "b" to an empty parent thus leaves one node with "ab".
  if (const OptionalNodeId last = doc_[parent].last_child) {
    if (auto* t = doc_[*last].data.get_if<NodeData::Text>()) {
      doc_.append_text(*t, text);
      return;
    }
  }
  // Written in place: a Text made whole and then copied in goes through the
  // stack, narrow stores read back by wide loads.
  const auto [node, data] = doc_.emplace_node<NodeData::Text>();
  data.text = doc_.keep(text);
  doc_.append(parent, node);
}

void DocumentSink::insert_text_before(NodeId sibling, std::string_view text) {
  // Looks at the node in front of `sibling`, not at the parent's last child. Repeated calls for
  // the same sibling therefore keep their text in order: "a" makes a node before it, and "b" finds
  // that node and extends it.
  if (const OptionalNodeId previous = doc_[sibling].previous_sibling) {
    if (auto* t = doc_[*previous].data.get_if<NodeData::Text>()) {
      doc_.append_text(*t, text);
      return;
    }
  }
  // Written in place: a Text made whole and then copied in goes through the
  // stack, narrow stores read back by wide loads.
  const auto [node, data] = doc_.emplace_node<NodeData::Text>();
  data.text = doc_.keep(text);
  doc_.insert_before(sibling, node);
}

void DocumentSink::append_based_on_parent_node(NodeId element, NodeId previous_element,
                                               NodeId node) {
  // Asked at the moment of insertion, because the element may have been detached since it was
  // created. Without a parent there is no place before it, and the node goes into
  // `previous_element`.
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
  const NodeData::Doctype data = doc_.make_doctype(name, public_id, system_id);
  const NodeId node = doc_.emplace_node<NodeData::Doctype>(data).first;
  doc_.append(DOCUMENT_ROOT, node);
}

// The reference points at the name inside the Document's node, not at a copy.
const QualifiedName& DocumentSink::elem_name(NodeId node) const {
  const ElementData* element = doc_[node].data.element();
  check_invariant(element != nullptr, "Not an element");
  return element->name;
}

void DocumentSink::add_attrs_if_missing(NodeId node, std::span<const Attribute> attributes) {
  ElementData* element = doc_[node].data.element();
  check_invariant(element != nullptr, "not an element");
  doc_.add_missing_attributes(*element, attributes);
}

}  // namespace morvane::html
