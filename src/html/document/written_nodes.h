#pragma once
// Memory of a document that its serialization has read for the last time.
// The serializer's walk reads a node's record, attributes and class value
// until it has written the node with everything inside it, and never again;
// it reports each such node here, and the pages that hold nothing but such
// records go back to the system while the output is still being written.
// So a large document and its output do not both stay resident. Nodes the
// walk never reports (unattached, or inside an element it drops) keep their
// pages.
//
// An array that came from this thread's spare buffers is left alone: its
// pages were resident before the call and serve the next one.

#include <optional>

#include "base/page_countdown.h"
#include "html/document/document.h"

namespace morvane::html {

class WrittenNodes {
 public:
  // For `document`, which must not change while this lives; nothing when
  // its fresh arrays are too small to be worth counting.
  [[nodiscard]] static std::optional<WrittenNodes> of(const Document& document);

  // The walk reads `node` (an entry of the document's arena), its
  // attributes and its class value no more.
  void done(const Node& node);

 private:
  explicit WrittenNodes(const Document& document);

  // Calls `step` (countdown, data, bytes) for the attributes and the class
  // value of `node` when it is an element.
  template <typename Step>
  void each_element_record(const Node& node, Step step);

  const Document& document_;
  base::PageCountdown nodes_;
  base::PageCountdown attributes_;
  base::PageCountdown classes_;
};

}  // namespace morvane::html
