#pragma once
// Entry points of the HTML parser: the full-document algorithm and the
// fragment algorithm, both building a Document through the DocumentSink.
// Parsing never fails.
//
// The Document borrows `html`: texts that parsing leaves unchanged are views
// into it, so `html` must outlive the Document. (A temporary string is
// refused at compile time.)

#include <cstddef>
#include <string>
#include <string_view>

#include "html/document/document.h"
#include "html/node/atom.h"
#include "html/parser/input_stream.h"

namespace morvane::html {

// Parses a whole document. `capacity` sizes the node arena and element list;
// `encoding` says whether `html` is known to be valid UTF-8.
[[nodiscard]] Document parse_document(std::string_view html, std::size_t capacity,
                                      InputEncoding encoding = InputEncoding::Unchecked);
Document parse_document(std::string&&, std::size_t, InputEncoding = InputEncoding::Unchecked) = delete;
[[nodiscard]] inline Document parse_document(const char* html, std::size_t capacity) {
  return parse_document(std::string_view(html), capacity);
}

// Parses a fragment with the inliner's context element (HTML namespace,
// empty local name, no attributes: node 2), then moves the fragment's
// top-level nodes from the `html` root (node 3) to the document node,
// behind that now empty `html` element.
[[nodiscard]] Document parse_fragment(std::string_view html, std::size_t capacity,
                                      InputEncoding encoding = InputEncoding::Unchecked);
Document parse_fragment(std::string&&, std::size_t, InputEncoding = InputEncoding::Unchecked) = delete;
[[nodiscard]] inline Document parse_fragment(const char* html, std::size_t capacity) {
  return parse_fragment(std::string_view(html), capacity);
}

// The fragment algorithm with any context element (namespace atom and local
// name; for tests and fuzzing). The context element is node 2, the `html`
// root node 3; the fragment's nodes are left under the root.
[[nodiscard]] Document parse_fragment_with_context(std::string_view html, std::size_t capacity,
                                                   Atom context_ns, std::string_view context_local_name,
                                                   InputEncoding encoding = InputEncoding::Unchecked);
Document parse_fragment_with_context(std::string&&, std::size_t, Atom, std::string_view,
                                     InputEncoding = InputEncoding::Unchecked) = delete;

// The node capacity that fits an input of `bytes` bytes: markup averages
// well over 24 bytes a node, and the room is only address space until the
// nodes are written.
[[nodiscard]] constexpr std::size_t estimated_node_capacity(std::size_t bytes) { return bytes / 24 + 16; }

// The node id of the fragment algorithm's `html` root.
inline constexpr NodeId FRAGMENT_ROOT = NodeId::new_(3);

}  // namespace morvane::html
