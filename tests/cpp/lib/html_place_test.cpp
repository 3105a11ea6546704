#include "lib/html_place.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

// Each "@" in the HTML stands for a template block; the places are those of
// the blocks, in order.
std::vector<HtmlPlace> places(std::string_view html) {
  HtmlPlaceScanner scanner;
  std::vector<HtmlPlace> found;
  for (char c : html) {
    if (c == '@') {
      found.push_back(scanner.block());
    } else {
      scanner.feed(c);
    }
  }
  return found;
}

std::string show(const std::vector<HtmlPlace>& places) {
  std::string out;
  for (HtmlPlace p : places) out += p == HtmlPlace::Text ? 'T' : p == HtmlPlace::Tag ? 'G' : 'R';
  return out;
}

TEST(HtmlPlace, FollowsTheTokenizerStates) {
  struct Case {
    std::string_view html;
    std::string_view expected;  // T text, G tag, R raw
  };
  const std::vector<Case> cases = {
      {"@<p>@</p>@", "TTT"},
      {"<table>@<tr><td>@</td></tr>@</table>", "TTT"},
      // Attribute-name positions, values in all three quotings, after a value.
      {"<td @ a=\"@\" b='@' c=@ d=x@ @>", "GRRRRG"},
      {"<td a=\"x\"@>", "G"},
      {"<td data-@=1 @=\"\"/@>", "GGG"},
      {"<img src=x /@>", "G"},
      // The tag name itself.
      {"<td@ x>", "G"},
      // "<" before a block is text, and so is the block.
      {"a < @ <@", "TT"},
      // A quote inside an unquoted value or an attribute name is part of it.
      {"<p a=it's @ \"b @>@", "GGT"},
      // Comments, including the abrupt and "--!>" endings.
      {"<!-- @ -->@<!-->@<!--->@<!-- a --!>@", "RTTTT"},
      {"<!-- a -- b @ --> @", "RT"},
      {"<!-@->@", "RT"},
      {"<!DOCTYPE html @>@<?xml @?>@", "RTRT"},
      {"</@>@", "RT"},
      {"<![CDATA[ a > @ ]]>@", "RT"},
      // Raw text and RCDATA up to their own end tag, in any case.
      {"<style>@ </p> @</STYLE >@", "RRT"},
      {"<script>if (a</scrip) @</script>@", "RT"},
      {"<textarea>@</textarea>@<title>@</title>@", "RTRT"},
      {"<style>a</sty@le>@</style>@", "RRT"},
      {"<noscript>@</noscript>@<xmp>@</xmp>@<iframe>@</iframe>@", "RTRTRT"},
      {"<plaintext>@</plaintext>@", "RR"},
      {"<style/>@</style>@", "RT"},
      // A block inside a tag name: no longer a raw-text element.
      {"<style@>@", "GT"},
      {"<styles>@</styles>@", "TT"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(places(c.html)), c.expected) << "input: " << c.html;
}

}  // namespace
}  // namespace morvane
