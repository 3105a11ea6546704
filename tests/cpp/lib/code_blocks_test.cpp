/*
 * Swaps template blocks for placeholders built from private-use characters, then checks that
 * restoring them gives the input back. A TemplateCode is built from the markers and the input
 * texts, so that its placeholders can avoid characters those texts already hold. encode_html or
 * encode_css then records the blocks, and restore turns placeholders back into them. For
 * stylesheets, prepare_css runs between encoding and restoring, and it also adjusts the list of
 * stylesheet ends.
 */
#include "lib/code_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

const std::vector<CodeBlockMarkers> kDefault = default_code_block_markers();

// The encoded text with every placeholder shown as <form:index>, which the
// tests compare against: T text, G tag, B bare, C CSS comment.
std::string show(std::string_view encoded, const TemplateCode& code) {
  // Restoring a block whose bytes are its own description does just that.
  std::string out;
  code.restore(encoded, out);
  return out;
}

TEST(CodeBlocks, DefaultMarkersAreEjsAndHandlebars) {
  ASSERT_EQ(kDefault.size(), 2u);
  EXPECT_EQ(kDefault[0].start, "<%");
  EXPECT_EQ(kDefault[0].end, "%>");
  EXPECT_EQ(kDefault[1].start, "{{");
  EXPECT_EQ(kDefault[1].end, "}}");
}

TEST(CodeBlocks, EncodedHtmlRestoresByteForByte) {
  // Whatever the placeholders are, the round trip gives the input back.
  const std::vector<std::string> inputs = {
      "",
      "no template code",
      "<p>{{a}} and <%= b %></p>",
      "<td {{attrs}} title=\"{{ x ? \"a\" : \"b\" }}\">{{name}}</td>",
      "<style>{{#if x}}.x{color:{{c}}}{{/if}}</style>",
      "{{unterminated <p>",
      "<% a %><%% b %%>{{ c }}}}}",
      "}} %> {{",
  };
  for (const std::string& html : inputs) {
    const std::array<std::string_view, 1> texts = {html};
    TemplateCode code(kDefault, texts);
    const std::string encoded = code.encode_html(html);
    // An opener without a closer still starts a block, which runs to the end of the text. So even
    // the input that ends in a lone `{{` keeps none once encoded.
    EXPECT_EQ(encoded.find("{{"), std::string::npos) << html;
    EXPECT_EQ(show(encoded, code), html) << "input: " << html;
  }
}

TEST(CodeBlocks, BlocksRunFromTheEarliestLongestStartToTheFirstEnd) {
  // `{{` is listed before `{{{`, so taking the first match in list order would fail the first
  // case: in `a{{{b}}}c` both match at offset 1, and the longer one must win for the block to
  // close at `}}}`.
  const std::vector<CodeBlockMarkers> markers = {{"{{", "}}"}, {"{{{", "}}}"}, {"<%", "%>"}};
  struct Case {
    std::string_view css;
    std::vector<std::string_view> blocks;
  };
  const std::vector<Case> cases = {
      {"a{{{b}}}c", {"{{{b}}}"}},
      {"{{a}}}", {"{{a}}"}},
      {"<% {{ %> }}", {"<% {{ %>"}},
      {"{{ <% }} %>", {"{{ <% }}"}},
      {"x {{ never closed", {"{{ never closed"}},
      {"{{}}{{}}", {"{{}}", "{{}}"}},
  };
  for (const Case& c : cases) {
    const std::array<std::string_view, 1> texts = {c.css};
    TemplateCode code(markers, texts);
    const std::string encoded = code.encode_css(c.css);
    // The count is what tells one split from another, because restoring gives the input back
    // however the text was divided.
    ASSERT_EQ(code.block_count(), c.blocks.size()) << c.css;
    // Each block restored on its own is the block.
    std::string rebuilt;
    code.restore(encoded, rebuilt);
    EXPECT_EQ(rebuilt, c.css);
    std::size_t from = 0;
    for (std::string_view block : c.blocks) {
      const std::size_t at = rebuilt.find(block, from);
      EXPECT_NE(at, std::string::npos) << c.css << " lacks " << block;
      // Searching on from the end of the block keeps equal blocks apart: in `{{}}{{}}` the first
      // is found at 0, and the second must be found from 4 on.
      from = at + block.size();
    }
  }
}

TEST(CodeBlocks, PlaceholdersAvoidEveryCodePointOfTheInput) {
  // A text holding the preferred code points pushes the choice elsewhere:
  // a block survives, and so does the text's own private-use character.
  std::string html = "{{a}}";
  // Writes 64 code points as three UTF-8 bytes each; 0xF780 becomes EF 9E 80. The `0` after each
  // one makes it look like an opener followed by a block index.
  for (char32_t cp = 0xF780; cp < 0xF7C0; ++cp) {
    html.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    html.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    html.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    html.append("0");
  }
  const std::array<std::string_view, 1> texts = {html};
  TemplateCode code(kDefault, texts);
  const std::string encoded = code.encode_html(html);
  EXPECT_EQ(show(encoded, code), html);
  const std::string_view opener = code.bare_opener();
  // An empty opener means that no placeholder could be chosen. It has to stop the test here, since
  // searching for an empty string succeeds at offset 0.
  ASSERT_FALSE(opener.empty());
  EXPECT_EQ(html.find(opener), std::string::npos);
}

TEST(CodeBlocks, InputHoldingEveryPrivateUseCodePointIsLeftAlone) {
  std::string text;
  auto add = [&](char32_t first, char32_t last) {
    for (char32_t cp = first; cp <= last; ++cp) {
      // Code points below 0x10000 take three UTF-8 bytes and the rest take four: 0xF0000 becomes
      // F3 B0 80 80. The last two bytes are built the same way in both cases.
      if (cp < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      } else {
        text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      }
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  // These are the three private-use ranges of Unicode. The upper two stop at FFFD because the last
  // two code points of a plane are noncharacters.
  add(0xE000, 0xF8FF);
  add(0xF0000, 0xFFFFD);
  add(0x100000, 0x10FFFD);
  text.append("{{a}}");
  const std::array<std::string_view, 1> texts = {text};
  TemplateCode code(kDefault, texts);
  // With no code point free, encoding is switched off as a whole: the text comes back unchanged,
  // `{{a}}` included, and no block is recorded.
  EXPECT_EQ(code.encode_html(text), text);
  EXPECT_EQ(code.block_count(), 0u);
  EXPECT_TRUE(code.bare_opener().empty());
}

TEST(CodeBlocks, RestoreDropsWrappersAndTheValueOfTemplateAttributeNames) {
  const std::string html = "<td {{a}} x{{b}}y {{c}}=\"1\">{{d}}</td><style>{{e}}</style>";
  const std::array<std::string_view, 1> texts = {html};
  TemplateCode code(kDefault, texts);
  const std::string encoded = code.encode_html(html);
  // What the serializer would write: an attribute without a value gets
  // `=""` after its name. The tag opener comes just before the bare one.
  std::string tag_opener(code.bare_opener());
  // Stepping the last byte down gives the previous code point only while that byte is above 0x80;
  // at 0x80 the step would have to borrow from the byte before it.
  tag_opener.back() = static_cast<char>(tag_opener.back() - 1);
  std::string written;
  std::size_t copied = 0;
  for (std::size_t at = encoded.find(tag_opener); at != std::string::npos; at = encoded.find(tag_opener, at + 1)) {
    const std::size_t name_end = encoded.find_first_of(" =>", at);
    // `{{c}}="1"` already has a value, so nothing is added. As the restored text must equal the
    // input, restore has to drop the added `=""` yet keep `="1"`.
    if (encoded[name_end] == '=') continue;
    written.append(encoded, copied, name_end - copied);
    written.append("=\"\"");
    copied = name_end;
  }
  // Copies what follows the last changed name, which includes the text and style blocks.
  written.append(encoded, copied);
  std::string restored;
  code.restore(written, restored);
  EXPECT_EQ(restored, html);
  // The text placeholder is a comment; so it stays where it is in a table.
  EXPECT_NE(encoded.find("<!--"), std::string::npos);
}

TEST(CodeBlocks, RestoreKeepsWhatOnlyLooksLikeAPlaceholder) {
  const std::string html = "{{a}}";
  const std::array<std::string_view, 1> texts = {html};
  TemplateCode code(kDefault, texts);
  const std::string encoded = code.encode_html(html);  // <!--O0C-->
  const std::string opener(code.bare_opener());
  // Index out of range, no digits, no closer, a cut placeholder.
  const std::vector<std::string> strays = {opener + "7" + encoded.substr(encoded.size() - 6, 3), opener, opener + "x",
                                           encoded.substr(0, encoded.size() - 4)};
  for (const std::string& stray : strays) {
    std::string out;
    code.restore(stray, out);
    EXPECT_EQ(out, stray);
  }
}

TEST(CodeBlocks, PrepareCssWrapsBlocksWhereStatementsStart) {
  struct Case {
    std::string_view css;
    // "C" where the block becomes a comment, "B" where it stays bare.
    std::string_view forms;
  };
  // In the second case `{{a}}` and `{{c}}` stand where a declaration could start and become
  // comments, while `{{b}}` is part of a value. `{{prop}}` also stands at a start, but the colon
  // after it makes it a property name, so it stays bare.
  const std::vector<Case> cases = {
      {"{{a}} .x { color: red } {{b}}", "CC"},
      {".x { {{a}} color: {{b}}; {{c}} }", "CBC"},
      {".x { {{prop}}: red }", "B"},
      {".x {{a}} { }", "B"},
      {"@media {{q}} { .x { color: red } }", "B"},
      {"{{a}}{{b}} {{c}}", "CCC"},
      {".x { background: url({{u}}) \"{{s}}\" w{{v}}px }", "BBB"},
      {"/* {{a}} */ .y {}", "B"},
  };
  for (const Case& c : cases) {
    const std::array<std::string_view, 1> texts = {c.css};
    TemplateCode code(kDefault, texts);
    std::string css = code.encode_css(c.css);
    // Holds the offset where each stylesheet ends. Wrapping a block lengthens the text, so
    // prepare_css has to move these offsets along with it.
    std::vector<std::size_t> ends = {css.size()};
    code.prepare_css(css, ends, 0, 0);
    EXPECT_EQ(ends.back(), css.size());
    // The CSS-comment opener follows the bare one.
    const std::string bare(code.bare_opener());
    std::string wrapped = bare;
    wrapped.back() = static_cast<char>(wrapped.back() + 1);
    std::string forms;
    for (std::size_t at = 0; at < css.size(); ++at) {
      if (css.compare(at, bare.size(), bare) == 0) forms.push_back('B');
      if (css.compare(at, wrapped.size(), wrapped) == 0) {
        EXPECT_EQ(css.compare(at - 2, 2, "/*"), 0) << css;
        forms.push_back('C');
      }
    }
    EXPECT_EQ(forms, c.forms) << "input: " << c.css << "\nprepared: " << css;
    std::string restored;
    code.restore(css, restored);
    EXPECT_EQ(restored, c.css);
  }
}

TEST(CodeBlocks, PrepareCssEscapesPlaceholderCodePointsOfOtherStylesheets) {
  const std::string html = "<p>{{a}}</p>";
  const std::array<std::string_view, 1> texts = {html};
  TemplateCode code(kDefault, texts);
  const std::string encoded = code.encode_html(html);
  // A linked stylesheet that happens to hold the placeholder verbatim.
  const std::size_t at = encoded.find(code.bare_opener().substr(0, 2));
  const std::string placeholder = encoded.substr(at, encoded.find("-->") - at);
  const std::string own = ".a{color:red}\n";
  const std::string linked = ".b{content:\"" + placeholder + "\"}\n";
  std::string css = own + linked;
  std::vector<std::size_t> ends = {own.size(), css.size()};
  // The last two arguments bound the linked stylesheet, which starts at offset 14, right after the
  // document's own rules. Only that part is to be escaped.
  code.prepare_css(css, ends, own.size(), css.size());
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], own.size());
  // Escaping changes the length of the linked part, so the second end has to move while the first
  // stays at 14.
  EXPECT_EQ(ends[1], css.size());
  std::string restored;
  code.restore(css, restored);
  EXPECT_EQ(restored, css) << "nothing of the linked stylesheet turns into a block";
  EXPECT_EQ(restored.find("{{a}}"), std::string::npos);
  // A backslash shows that the characters were written as CSS escapes and not simply removed.
  EXPECT_NE(css.find("\\"), std::string::npos);
}

}  // namespace
}  // namespace morvane
