#pragma once
// The presentational attributes that Outlook and older clients read instead
// of CSS, derived from an element's final style: width and height on img,
// table, td and th; bgcolor on table, td, th and body; align and valign.
//
// Only values that mean the same as attributes are carried over: pixel
// lengths (written as plain numbers), percentages, and colours given as a
// hex triplet, a named colour or an opaque rgb(). Anything else (auto,
// calc(), var(), em, ...) adds nothing. Browsers map each attribute back to
// the CSS it came from (and the style attribute outranks it), so a page
// renders as before.
//
// `align` on a table places the table itself (left and right float it,
// center centres it), so it comes from float and from auto side margins,
// never from text-align, which aligns the table's content; on td and th it
// aligns the content and comes from text-align. On img it comes from float.

#include <cstdint>
#include <string>
#include <string_view>

#include "html/document/document.h"
#include "html/node/node.h"

namespace morvane::html {

enum class TableAttributeTarget : std::uint8_t { None, Img, Table, Cell, Body };

// Which derivations apply to the element (HTML elements only).
[[nodiscard]] TableAttributeTarget table_attribute_target(const ElementData& element);

// The derived values; empty strings for attributes that are not derived.
struct TableAttributes {
  std::string width;
  std::string height;
  std::string bgcolor;
  std::string_view align;
  std::string_view valign;
};

// From `style`, the element's style attribute as it is written out (a
// declaration list; items that do not parse are passed over). Within it the
// declaration that wins is the one a browser picks: the last, an important
// one over any that is not.
[[nodiscard]] TableAttributes derive_table_attributes(TableAttributeTarget target, std::string_view style);

// Appends ` name="value"` for each derived attribute that the element does
// not have already, in the order width, height, bgcolor, align, valign.
void append_table_attributes(std::string& out, const TableAttributes& derived, const Document& document,
                             const ElementData& element);

}  // namespace morvane::html
