#pragma once
// Builds test documents from a tiny tag notation, without the HTML parser:
//   "<ul id=l><li id=a>text</li><!--c--><li class='x y' id=b/></ul>"
// Every tag must be closed (or self-closed with "/>"); nothing is implied.
// "svg:rect" / "math:mi" put an element in the SVG / MathML namespace; an
// attribute "xlink:href" gets the xlink prefix and namespace. Top-level nodes
// go under the document node; elements are recorded in tag order.

#include <string>
#include <string_view>
#include <vector>

#include "html/document/document.h"
#include "html/element/element.h"
#include "html/node/node.h"

namespace morvane::html::testing {

inline Document build_document(std::string_view src) {
  Document doc = Document::with_capacity(16);
  std::vector<NodeId> open{DOCUMENT_ROOT};
  std::size_t i = 0;
  auto read_name = [&] {
    const std::size_t start = i;
    while (i < src.size() && src[i] != ' ' && src[i] != '>' && src[i] != '/' && src[i] != '=') ++i;
    return std::string(src.substr(start, i - start));
  };
  auto skip_spaces = [&] {
    while (i < src.size() && src[i] == ' ') ++i;
  };
  while (i < src.size()) {
    if (src.substr(i, 4) == "<!--") {
      const std::size_t end = src.find("-->", i);
      const NodeId c = doc.push_node(NodeData{NodeData::Comment{doc.keep(src.substr(i + 4, end - i - 4))}});
      doc.append(open.back(), c);
      i = end + 3;
    } else if (src.substr(i, 2) == "</") {
      i = src.find('>', i) + 1;
      open.pop_back();
    } else if (src[i] == '<') {
      ++i;
      std::string tag = read_name();
      QualifiedName name{atoms::empty, atoms::ns_html, {}};
      if (tag.starts_with("svg:")) {
        name.ns = atoms::ns_svg;
        tag.erase(0, 4);
      } else if (tag.starts_with("math:")) {
        name.ns = atoms::ns_mathml;
        tag.erase(0, 5);
      }
      name.local = doc.atoms().intern(tag);
      std::vector<Attribute> attributes;
      for (;;) {
        skip_spaces();
        if (src[i] == '>' || src[i] == '/') break;
        std::string attr = read_name();
        std::string value;
        if (src[i] == '=') {
          ++i;
          if (src[i] == '\'' || src[i] == '"') {
            const char quote = src[i];
            const std::size_t end = src.find(quote, i + 1);
            value = std::string(src.substr(i + 1, end - i - 1));
            i = end + 1;
          } else {
            const std::size_t start = i;
            while (src[i] != ' ' && src[i] != '>' && !(src[i] == '/' && src[i + 1] == '>')) ++i;
            value = std::string(src.substr(start, i - start));
          }
        }
        QualifiedName attr_name{atoms::empty, atoms::empty, {}};
        if (attr.starts_with("xlink:")) {
          attr_name.prefix = atoms::xlink;
          attr_name.ns = atoms::ns_xlink;
          attr.erase(0, 6);
        }
        attr_name.local = doc.atoms().intern(attr);
        attributes.push_back(Attribute{attr_name, doc.keep(value)});
      }
      const bool self_closing = src[i] == '/';
      i = src.find('>', i) + 1;
      const NodeId e = doc.push_element(name, attributes, false);
      doc.append(open.back(), e);
      doc.elements.push_back(e);
      if (!self_closing) open.push_back(e);
    } else {
      const std::size_t end = src.find('<', i);
      const NodeId t = doc.push_node(NodeData{doc.make_text(src.substr(i, end - i))});
      doc.append(open.back(), t);
      i = end == std::string_view::npos ? src.size() : end;
    }
  }
  return doc;
}

// The `id` values of `elements`, joined by spaces ("?" for an element
// without id).
inline std::string ids_of(const Document& doc, const std::vector<NodeId>& elements) {
  std::string out;
  for (NodeId id : elements) {
    if (!out.empty()) out += ' ';
    const auto value = doc.attribute(*doc[id].data.element(), atoms::id);
    out += value ? std::string(*value) : "?";
  }
  return out;
}

}  // namespace morvane::html::testing
