#include "lib/html_place.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

// Each "@" in the HTML stands for a template block; the places are those of
// the blocks, in order. The runs between blocks are fed byte by byte, or
// whole (which skips text up to the next "<").
std::vector<HtmlPlace> places(std::string_view html, bool by_runs = false) {
  HtmlPlaceScanner scanner;
  std::vector<HtmlPlace> found;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= html.size(); ++i) {
    if (i < html.size() && html[i] != '@') continue;
    const std::string_view run = html.substr(start, i - start);
    if (by_runs) {
      scanner.feed(run);
    } else {
      for (char c : run) scanner.feed(c);
    }
    if (i < html.size()) found.push_back(scanner.block());
    start = i + 1;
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
  for (const Case& c : cases) {
    EXPECT_EQ(show(places(c.html)), c.expected) << "input: " << c.html;
    EXPECT_EQ(show(places(c.html, true)), c.expected) << "input, fed in runs: " << c.html;
  }
}

TEST(HtmlPlace, FeedingRunsAgreesWithFeedingBytes) {
  // Random markup-like text from the characters the states turn on.
  constexpr std::string_view kAlphabet = "<<>>/!-\"'= \nab@@[]CDATA";
  const std::vector<std::string_view> words = {"style", "script", "textarea", "plaintext", "<!--", "-->", "</style>"};
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    const std::size_t length = next() % 60;
    for (std::size_t i = 0; i < length; ++i) {
      if (next() % 8 == 0) {
        html.append(words[next() % words.size()]);
      } else {
        html.push_back(kAlphabet[next() % kAlphabet.size()]);
      }
    }
    ASSERT_EQ(show(places(html, true)), show(places(html))) << "input: " << html;
  }
}

}  // namespace
}  // namespace morvane
