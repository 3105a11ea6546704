/*
 * Checks how an inline style string turns into presentational HTML attributes for a given kind of
 * element. A table of cases pairs a target and a style with the attributes expected from them. For
 * each row the style goes through derive_table_attributes, show flattens the result into one line
 * of text, and that text is compared whole. A row therefore also fails when an attribute it does
 * not list appears.
 */
#include "html/serializer/table_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvane::html {
namespace {

// The derived attributes as "name=value" words, in writing order.
std::string show(const TableAttributes& a) {
  std::string out;
  auto add = [&](std::string_view name, std::string_view value) {
    // An empty value stands for an attribute that was not derived, so a result with nothing set
    // becomes the empty string, which the rows with "" expect.
    if (value.empty()) return;
    // The space goes in only between words: width 33.5 and height 0 give "width=33.5 height=0",
    // with none at either end.
    if (!out.empty()) out += ' ';
    out.append(name).append("=").append(value);
  };
  // The order of these calls fixes the order of words in each expected string, whatever the order
  // of declarations in the style.
  add("width", a.width);
  add("height", a.height);
  add("bgcolor", a.bgcolor);
  add("align", a.align);
  add("valign", a.valign);
  return out;
}

TEST(TableAttributes, DerivedFromTheFinalStyle) {
  using T = TableAttributeTarget;
  struct Case {
    T target;
    std::string_view style;
    std::string_view expected;
  };
  // Some expected values need working out. In rgb(100%, 0%, 50%) half of 255 is 127.5, which
  // rounds up to 128, hex 80, hence #ff0080. Margins follow the CSS side order: "0 auto 10px"
  // makes both sides auto and centres, while "0 auto 0 0" makes only the right one auto and gives
  // no align.
  const std::vector<Case> cases = {
      // Lengths: pixels as plain numbers, percentages as written.
      {T::Table, "width: 600px", "width=600"},
      {T::Img, "width:100%;height:auto", "width=100%"},
      {T::Cell, "width: 33.5PX; height: 0", "width=33.5 height=0"},
      {T::Cell, "width: 6e2px", "width=600"},
      {T::Img, "width: 20em; height: calc(10px + 2px)", ""},
      {T::Img, "width: var(--w); height: -5px", ""},
      {T::Img, "width: 600", ""},
      {T::Img, "width: 10px 20px", ""},
      {T::Body, "width: 600px", ""},
      // The winner within the attribute: the last, an important one first.
      {T::Table, "width: 600px; width: 300px", "width=300"},
      {T::Table, "width: 600px !important; width: 300px", "width=600"},
      {T::Table, "width: 600px ! IMPORTANT", "width=600"},
      {T::Table, "WIDTH: 600px", "width=600"},
      // Colours.
      {T::Cell, "background-color: #FFF", "bgcolor=#FFFFFF"},
      {T::Cell, "background-color: #a1b2c3", "bgcolor=#a1b2c3"},
      {T::Body, "background-color: White", "bgcolor=white"},
      {T::Table, "background-color: rgb(255, 0, 16)", "bgcolor=#ff0010"},
      {T::Table, "background-color: rgba(255 0 16 / 1)", "bgcolor=#ff0010"},
      {T::Table, "background-color: rgb(100%, 0%, 50%)", "bgcolor=#ff0080"},
      {T::Table, "background-color: rgba(0, 0, 0, 0.5)", ""},
      {T::Table, "background-color: #ffff; color: red", ""},
      {T::Table, "background-color: transparent", ""},
      {T::Table, "background-color: currentcolor", ""},
      {T::Img, "background-color: red", ""},
      // The shorthand counts when it is a colour alone, and resets the
      // colour when it is anything else.
      {T::Cell, "background: #eee", "bgcolor=#eeeeee"},
      {T::Cell, "background: url(x.png) #eee", ""},
      {T::Cell, "background-color: red; background: url(x.png)", ""},
      {T::Cell, "background: url(x.png); background-color: red", "bgcolor=red"},
      {T::Cell, "background-color: red !important; background: blue", "bgcolor=red"},
      // Alignment of cells.
      {T::Cell, "text-align: CENTER; vertical-align: top", "align=center valign=top"},
      {T::Cell, "text-align: justify; vertical-align: baseline", ""},
      {T::Cell, "text-align: left !important; text-align: right", "align=left"},
      // Tables and images align themselves: float and auto side margins,
      // never text-align.
      {T::Table, "text-align: center", ""},
      {T::Table, "float: right", "align=right"},
      {T::Img, "float: left", "align=left"},
      {T::Img, "margin: 0 auto", ""},
      {T::Table, "margin: 0 auto", "align=center"},
      {T::Table, "margin: auto", "align=center"},
      {T::Table, "margin: 0 auto 10px", "align=center"},
      {T::Table, "margin: 0 auto 0 0", ""},
      {T::Table, "margin-left: auto; margin-right: auto", "align=center"},
      {T::Table, "margin: 0 auto; margin-left: 0", ""},
      {T::Table, "margin-left: 0 !important; margin: 0 auto", ""},
      {T::Table, "margin: 0; margin-left: auto; margin-right: AUTO", "align=center"},
      {T::Table, "float: left; margin: 0 auto", "align=left"},
      {T::Cell, "float: left; margin: 0 auto", ""},
      // Items that do not parse are passed over.
      {T::Table, "{{x}}; width: 10px; color red", "width=10"},
      {T::None, "width: 10px", ""},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed style names the
  // failing row.
  for (const Case& c : cases) EXPECT_EQ(show(derive_table_attributes(c.target, c.style)), c.expected) << c.style;
}

}  // namespace
}  // namespace morvane::html
