// Indexed selection and the lean style maps against their definition (every
// element tested by the plain matcher, every declaration applied in turn):
// the elements each selector piece selects, each element's winners and the
// output, byte for byte, on the corpus emails, the examples, and generated
// documents and stylesheets that reach every combinator, attribute form and
// pseudo-class of the dialect, names present and absent, foreign content,
// templates, misnested markup and fragments.

#include "support/plain_inlining.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/parser/parse.h"
#include "lib/gather_css.h"

namespace morvane {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The document's own style elements, as `inline` gathers them.
std::string compare_document(const std::string& html, bool minify) {
  const html::Document document = html::parse_document(html, 32);
  InlineOptions options;
  options.load_remote_stylesheets = false;
  auto gathered = gather_css(document, options, std::nullopt);
  if (!gathered) return "gathering failed";
  const css::ParsedStylesheet sheet = css::parse_stylesheet(gathered->text, gathered->source_ends, false, true);
  html::SerializeOptions serialize;
  serialize.minify_css = minify;
  return testing::compare_with_plain_inlining(document, sheet, serialize);
}

std::string compare_fragment(const std::string& html, const std::string& css, bool minify) {
  const html::Document document = html::parse_fragment(html, 32);
  const css::ParsedStylesheet sheet = css::parse_stylesheet(css, false, true);
  html::SerializeOptions serialize;
  serialize.minify_css = minify;
  serialize.mode = InputKind::Fragment;
  return testing::compare_with_plain_inlining(document, sheet, serialize);
}

TEST(PlainInlining, CorpusEmailsAndExamples) {
  std::vector<std::filesystem::path> files;
  for (const auto& dir : {std::filesystem::path(MORVANE_SHARED_DIR) / "corpus" / "emails",
                          std::filesystem::path(MORVANE_SOURCE_DIR) / "examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".html" && name.find(".expected.") == std::string::npos)
        files.push_back(entry.path());
    }
  }
  ASSERT_GE(files.size(), 28u);
  for (const auto& file : files) {
    const std::string html = read_file(file);
    EXPECT_EQ(compare_document(html, false), "") << file.filename();
    EXPECT_EQ(compare_document(html, true), "") << file.filename() << " (minified)";
  }
}

TEST(PlainInlining, SubtreesTheParserTakesOutOfTheTree) {
  // A frameset start tag takes the body (made implicitly: a body start tag
  // would rule frameset out), with all it holds so far, out of the tree;
  // its elements stay listed and are matched through their links.
  const std::string css =
      ".a p, .a > .b, body .b, div p:first-child, html .b, :root .b, .a ~ p, p + p { color: red } "
      "* { margin: 0 }";
  for (const std::string body : {"<div class=a><p class=b></p><p></p></div>", "<div class=a><span><p class=b>"}) {
    const std::string html = "<style>" + css + "</style>" + body + "<frameset></frameset>";
    EXPECT_EQ(compare_document(html, false), "") << html;
  }
}

// Pieces decided from their text before any parse: skipped for a class, id,
// local name or state that nothing has, or applied straight from the index
// for a lone class or id. Each agrees with the definition, names present or
// not, written plainly or in forms the shortcut must leave to the parser.
TEST(PlainInlining, PiecesDecidedBeforeTheyAreParsed) {
  const std::string body =
      "<div class=\"a b\" id=i><p class=a>x</p><svg><rect class=a /></svg><custom-el class=c></custom-el>"
      "<b\xEF\xBF\xBD class=d></b\xEF\xBF\xBD><a href=x class=e>y</a></div>";
  const std::vector<std::string> pieces = {
      " .a ",  "#i",          ".zz",        ".a\t",        "#zz",          ".A",           "td.a",        "div.zz p",
      ".zz .a", "p:hover",    "a:link",     "a:visited",   "A.e",          "DIV",          "custom-el",   "rect.a",
      "zz .a",  ".\\61",    ".a\\",     "\\64 iv",   ".a/**/",       "b\\FFFD.d",  ".d:not(.zz)", ":not(.zz).a",
      "[class~=zz]", ".a:first-child", "svg|rect", "*|rect.a", "a:ANY-LINK", ".e:HOVER",
  };
  // One rule per piece, each with a property of its own, so that every
  // piece's matches show in the output.
  std::string css;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    css.append(pieces[k]).append(" { p").append(std::to_string(k)).append(": 1 }\n");
  const std::string html = "<style>" + css + "</style>" + body;
  EXPECT_EQ(compare_document(html, false), "") << html;
}

// Random documents and stylesheets over one small vocabulary, so that the
// selectors name what the documents hold about half of the time.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string document() {
    std::string html;
    const int blocks = 1 + pick(8);
    for (int i = 0; i < blocks; ++i) element(html, 0);
    return html;
  }

  std::string stylesheet() {
    std::string css;
    const int rules = 4 + pick(16);
    std::vector<std::string> selectors;
    for (int i = 0; i < rules; ++i) {
      // Stylesheets repeat selectors from rule to rule.
      selectors.push_back(!selectors.empty() && chance(4) ? selectors[pick(static_cast<int>(selectors.size()))]
                                                          : selector());
      css += selectors.back();
      if (chance(4)) css.append(", ").append(selector());
      css += " {";
      const int declarations = pick(4);
      for (int d = 0; d < declarations; ++d) {
        // Appended piece by piece: g++ 12 warns falsely on "x" + std::string.
        css.append(" ").append(one_of({"color", "margin", "Color", "padding", "x"})).append(": ");
        css.append(one_of({"red", "blue !important", "1px", "\"q\"", "0 ! important", "f(a)"})).append(";");
      }
      css += " }\n";
    }
    return css;
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool chance(int one_in) { return pick(one_in) == 0; }
  std::string one_of(std::initializer_list<const char*> choices) {
    return *(choices.begin() + pick(static_cast<int>(choices.size())));
  }

  std::string attributes() {
    std::string out;
    if (chance(2)) out.append(" class=\"").append(one_of({"a", "b", "a b", "c a", "a a", " b ", "", "A", "a\tb c d e f"})).append("\"");
    if (chance(3)) out.append(" id=\"").append(one_of({"x", "y", "x y", "X", ""})).append("\"");
    if (chance(5)) out += one_of({" href=\"\"", " href=u", " type=text", " type=TEXT", " lang=en-US", " data-x=ay",
                                  " title=\"one two\"", " viewBox=\"0 0 1 1\"", " xlink:href=v"});
    if (chance(6)) out += one_of({" style=\"color: green\"", " style=\"margin:0;x: 1 !important\"", " style=\"\""});
    return out;
  }

  void element(std::string& html, int depth) {
    if (depth > 5 || chance(5)) {
      html += one_of({"t", " ", "<!--c-->", "&amp;", ""});
      return;
    }
    const std::string name = one_of({"div", "p", "span", "a", "b", "i", "table", "tr", "td", "ul", "li", "template",
                                     "svg", "rect", "foreignObject", "math", "mi", "section", "br", "DIV"});
    html.append("<").append(name).append(attributes()).append(">");
    const int children = pick(4);
    for (int i = 0; i < children; ++i) element(html, depth + 1);
    // Sometimes left open, or closed out of order: the parser repairs it.
    if (!chance(6)) html.append("</").append(chance(8) ? one_of({"b", "p", "td", "div"}) : name).append(">");
  }

  std::string compound() {
    std::string out;
    if (chance(2)) {
      out += one_of({"div", "p", "span", "a", "b", "td", "tr", "table", "li", "rect", "svg", "foreignObject",
                     "foreignobject", "DIV", "Td", "nothere", "*", "*|rect", "|p", "*|*", "template", "mi"});
    }
    const int simple = pick(3) + (out.empty() ? 1 : 0);
    for (int i = 0; i < simple; ++i) {
      switch (pick(5)) {
        case 0:
          out += one_of({"#x", "#y", "#X", "#nothere"});
          break;
        case 1:
          out += one_of({".a", ".b", ".c", ".A", ".nothere", ".a\\ b", ".d"});
          break;
        case 2:
          out += one_of({"[href]", "[type=text]", "[type=TEXT s]", "[lang|=en]", "[class~=a]", "[class^=a]",
                         "[data-x$=y]", "[*|href]", "[viewbox]", "[viewBox]", "[title*=\"e t\"]", "[class]", "[id=x i]"});
          break;
        case 3:
          out += one_of({":first-child", ":last-child", ":only-child", ":first-of-type", ":last-of-type",
                         ":only-of-type", ":nth-child(2n+1)", ":nth-last-child(2)", ":nth-of-type(odd)",
                         ":nth-last-of-type(-n+2)", ":root", ":scope", ":empty", ":link", ":any-link", ":hover",
                         ":visited", ":host(div)"});
          break;
        default:
          out.append(":not(").append(compound());
          if (chance(3)) out.append(" ").append(compound());
          out.append(")");
          break;
      }
    }
    return out;
  }

  std::string selector() {
    std::string out = compound();
    const int more = pick(4);
    for (int i = 0; i < more; ++i) out.append(one_of({" ", " > ", " + ", " ~ "})).append(compound());
    return out;
  }

  std::mt19937 random_;
};

TEST(PlainInlining, GeneratedDocumentsAndSelectors) {
  Generator generate(2024);
  for (int n = 0; n < 400; ++n) {
    const std::string html = generate.document();
    const std::string css = generate.stylesheet();
    const bool minify = n % 3 == 0;
    if (n % 2 == 0) {
      ASSERT_EQ(compare_fragment(html, css, minify), "") << "fragment «" << html << "»\ncss «" << css << "»";
    } else {
      // Without a body start tag, a frameset at the end may take the body
      // out of the tree.
      const std::string document = n % 4 == 1 ? "<style>" + css + "</style>" + html + "<frameset>"
                                              : "<html><head><style>" + css + "</style></head><body>" + html;
      ASSERT_EQ(compare_document(document, minify), "") << "document «" << document << "»";
    }
  }
}

}  // namespace
}  // namespace morvane
