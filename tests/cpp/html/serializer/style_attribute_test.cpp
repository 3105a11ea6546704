#include "html/serializer/style_attribute.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/white_space.h"
#include "css/declaration_list.h"
#include "css/simple_declarations.h"

namespace morvane::html {
namespace {

using namespace std::string_view_literals;

struct Recorded {
  std::string_view name;
  std::string_view value;
  css::Specificity specificity = 1;
};

// prefix followed by the decimal number (built by append: GCC 12 warns
// falsely about `"literal" + std::to_string(i)`).
std::string numbered(std::string_view prefix, int i) {
  std::string out(prefix);
  out.append(std::to_string(i));
  return out;
}

// The recorded declarations as one element's map, in recording order.
class RecordedMap {
 public:
  explicit RecordedMap(const std::vector<Recorded>& recorded) {
    for (const auto& r : recorded) declarations_.push_back(css::Declaration{r.name, r.value});
    for (std::size_t d = 0; d < recorded.size(); ++d) {
      const std::uint32_t important = is_important_value(recorded[d].value) ? StyleEntry::kImportant : 0;
      entries_.push_back(StyleEntry{static_cast<std::uint32_t>(d), recorded[d].specificity | important});
    }
  }
  ElementStyleMap map() { return ElementStyleMap(entries_, declarations_); }
  DeclarationTexts texts(bool minify) const { return DeclarationTexts(declarations_, minify); }

 private:
  std::vector<css::Declaration> declarations_;
  std::vector<StyleEntry> entries_;
};

struct NewCase {
  std::vector<Recorded> recorded;
  bool minify;
  std::string_view expected;
};

TEST(StyleAttribute, NewAttribute) {
  const NewCase cases[] = {
      {{{"color", " red"}, {"font-size", "12px "}}, false, R"( style="color: red;font-size: 12px;")"},
      {{{"color", " red"}, {"font-size", "12px "}}, true, R"( style="color:red;font-size:12px")"},
      // Output order is by specificity, stable for equal ones.
      {{{"color", "red", 20}, {"margin", "0", 1}, {"padding", "1px", 20}}, false,
       R"( style="margin: 0;color: red;padding: 1px;")"},
      // The marker stays in a new attribute.
      {{{"color", " red !important "}}, false, R"( style="color: red !important;")"},
      {{{"font-family", R"( "Open Sans", Arial)"}}, true, R"( style="font-family:'Open Sans', Arial")"},
      {{{"content", " a&b<c>"}}, false, R"( style="content: a&b<c>;")"},
      // Unicode white space (NBSP, ideographic space) is trimmed too.
      {{{"color", "\u00a0red\u3000"}}, true, R"( style="color:red")"},
      {{{"color", ""}}, false, R"( style="color: ;")"},
      {{}, false, R"( style="")"},
      // A decoded name with a quote must not end the attribute.
      {{{"a\"b", "1"}}, true, R"( style="a'b:1")"},
      // Strings stay the same strings once their quotes are apostrophes: an
      // apostrophe inside is escaped, a double quote that is text is written
      // &quot; (escaped or not); comments are passed over.
      {{{"content", R"( "it's")"}}, true, R"( style="content:'it\'s'")"},
      {{{"font-family", R"( 'c"d', serif)"}}, false, R"( style="font-family: 'c&quot;d', serif;")"},
      {{{"content", R"( 'say "hi"')"}}, true, R"( style="content:'say &quot;hi&quot;'")"},
      {{{"content", R"( "a\"b" /* it's "x" */ 'c')"}}, true, R"( style="content:'a\&quot;b' /* it's 'x' */ 'c'")"},
      {{{"content", R"( \"x 'y')"}}, true, R"( style="content:\&quot;x 'y'")"},
      // U+0000 is read as U+FFFD, escaped or not, in strings and comments too.
      {{{"content", " a\0b '\0' \\\0 /*\0*/"sv}}, true,
       " style=\"content:a\uFFFDb '\uFFFD' \\\uFFFD /*\uFFFD*/\""},
      // What the end of a source left open is closed before the next
      // declaration: a string, a comment, an escape.
      {{{"font-family", R"( "a)"}, {"color", "red"}}, false, R"( style="font-family: 'a';color: red;")"},
      {{{"font-family", R"( 'a "b)"}, {"color", "red"}}, true, R"( style="font-family:'a &quot;b';color:red")"},
      {{{"color", " red /* x"}, {"margin", "0"}}, true, R"( style="color:red /* x*/;margin:0")"},
      {{{"color", " red\\"}, {"margin", "0"}}, true, " style=\"color:red\\\uFFFD;margin:0\""},
      {{{"content", " 'a\\"}, {"margin", "0"}}, true, " style=\"content:'a\\\n';margin:0\""},
      // An escaped trailing space keeps its space, so the backslash does not
      // escape the separator written after it.
      {{{"font-family", " a\\  "}, {"color", "red"}}, false, R"( style="font-family: a\ ;color: red;")"},
      {{{"font-family", " a\\\\  "}}, true, R"( style="font-family:a\\")"},
  };
  for (const auto& c : cases) {
    RecordedMap recorded(c.recorded);
    ElementStyleMap map = recorded.map();
    std::string out = "<p";
    DeclarationTexts texts = recorded.texts(c.minify);
    write_new_style_attribute(out, map, texts);
    EXPECT_EQ(out, "<p" + std::string(c.expected)) << "minify=" << c.minify;
  }
}

struct MergeCase {
  std::string_view existing;
  std::vector<Recorded> recorded;
  bool minify;
  std::string_view expected;  // or the error message
  bool fails = false;
};

TEST(StyleAttribute, Merge) {
  const MergeCase cases[] = {
      {"color: blue", {{"color", "red"}}, false, "color: blue"},
      {"color: blue", {{"color", " red !important"}}, false, "color: red"},
      {"color: blue; color: green", {{"color", "red !important"}}, false, "color: red;color: green"},
      {"margin: 0", {{"border", "1px"}, {"margin", "2px"}}, false, "border: 1px;margin: 0"},
      {"COLOR: blue", {{"color", "red"}}, false, "color: red;COLOR: blue"},
      {"color: blue", {{"color", "red !important"}}, true, "color:red"},
      {"color: blue", {{"border", "1px"}}, true, "border:1px;color:blue"},
      {"margin-top: 0", {{"margin", "1px"}}, false, "margin: 1px;margin-top: 0"},
      {"", {{"a", "1"}, {"b", "2"}}, false, "a: 1;b: 2"},
      {"  ", {{"a", "1"}, {"b", "2"}}, true, "a:1;b:2"},
      {"color: blue", {{"color", "!important"}}, false, "color: "},
      {"", {{"color", "!important"}}, false, "color: "},
      // Important but not matched: appended without the marker.
      {"x: 1", {{"color", "red!important  "}}, false, "color: red;x: 1"},
      // "! important" is not the marker: an ordinary value, the existing wins.
      {"color: blue", {{"color", "red ! important"}}, false, "color: blue"},
      {"color: blue", {{"color", "red !IMPORTANT"}}, false, "color: blue"},
      // An important declaration of the attribute outranks every recorded
      // one, important or not, whatever the rule's specificity; the others
      // land where they always do.
      {"color: blue !important", {{"color", "red !important"}}, false, "color: blue !important"},
      {"color: blue !important", {{"color", "red"}}, false, "color: blue !important"},
      {"max-width: 100% !important",
       {{"width", "1px", 1}, {"max-width", "500px !important", 1 << 20}, {"color", "red !important", 1 << 10}},
       false, "width: 1px;color: red;max-width: 100% !important"},
      {"color: blue !important", {{"color", "red !important"}}, true, "color:blue !important"},
      {"color:blue!important;margin:0", {{"margin", "1px !important"}, {"color", "red !important"},
                                          {"border", "0 !important"}},
       true, "border:0;color:blue!important;margin:1px"},
      // The flag as a browser reads it: any case, space or comments after
      // the "!", comments after the word.
      {"color: blue ! important", {{"color", "red !important"}}, false, "color: blue ! important"},
      {"color: blue !IMPORTANT", {{"color", "red !important"}}, false, "color: blue !IMPORTANT"},
      {"color: blue!/* c */important /* d */", {{"color", "red !important"}}, false,
       "color: blue!/* c */important /* d */"},
      {"color: blue !imp\\ortant", {{"color", "red !important"}}, false, "color: blue !imp\\ortant"},
      // Not the flag: inside a string, a block or an identifier, or a longer
      // word. The recorded important value replaces the declaration.
      {R"(content: "!important")", {{"content", "x !important"}}, false, "content: x"},
      {"color: var(--x, !important)", {{"color", "red !important"}}, false, "color: red"},
      {"color: f(!important", {{"color", "red !important"}}, false, "color: red"},
      {"color: blue \\!important", {{"color", "red !important"}}, false, "color: red"},
      {"color: blue !importantly", {{"color", "red !important"}}, false, "color: red"},
      // Duplicates: the first is the one matched. A later important one stays
      // and still decides in the browser.
      {"color: blue !important; color: green", {{"color", "red !important"}}, false,
       "color: blue !important;color: green"},
      {"color: blue; color: green !important", {{"color", "red !important"}}, false,
       "color: red;color: green !important"},
      {R"(font-family: "A")", {{"content", R"("x")"}}, false, "content: 'x';font-family: 'A'"},
      // The attribute's own values keep their meaning the same way.
      {R"(font-family: 'c"d')", {{"color", "red !important"}}, false, "color: red;font-family: 'c&quot;d'"},
      {"font-family: 'a", {{"font-family", "b !important"}, {"color", " 'x"}}, true, "color:'x';font-family:b"},
      {"a: 1", {{"b", " x&y<z>"}}, false, "b: x&y<z>;a: 1"},
      // Recorded entries are merged in specificity order.
      {"a: 0", {{"c", "3", 9}, {"b", "2", 1}}, false, "b: 2;c: 3;a: 0"},
      {"color red", {{"color", "blue"}}, false, R"(Unexpected token: Ident("red"))", true},
      {"@media x {}", {{"color", "blue"}}, false, "Invalid @ rule: media", true},
      {"color", {{"color", "blue"}}, false, "End of input", true},
      {"5px; color: red", {{"color", "blue"}}, false, "Unexpected token: Semicolon", true},
  };
  DeclarationPool pool;
  for (const auto& c : cases) {
    RecordedMap recorded(c.recorded);
    ElementStyleMap map = recorded.map();
    std::string out;
    DeclarationTexts texts = recorded.texts(c.minify);
    auto result = write_merged_style_value(out, c.existing, map, texts, pool);
    if (c.fails) {
      ASSERT_FALSE(result.has_value()) << "existing: " << c.existing << "\nwrote: " << out;
      EXPECT_EQ(message(result.error()), c.expected) << "existing: " << c.existing;
      EXPECT_EQ(out, "") << "existing: " << c.existing;
    } else {
      ASSERT_TRUE(result.has_value()) << "existing: " << c.existing << "\nerror: " << message(result.error());
      EXPECT_EQ(out, c.expected) << "existing: " << c.existing << " minify=" << c.minify;
    }
  }
}

// Values append_style_value writes as they stand are written as the
// character-by-character reading writes them.
TEST(StyleAttribute, UnchangedValuesWrittenAsByCharacters) {
  auto compare = [](std::string_view value) {
    std::string fast;
    std::string plain;
    append_style_value(fast, value);
    append_style_value_by_characters(plain, value);
    return fast == plain ? std::string() : "value «" + std::string(value) + "»: " + fast + " vs " + plain;
  };
  for (std::string_view value : {"'Open Sans', Arial", "red", "", "'a", "a/b", "a /* c", "a /* c */ d", "'a\nb'",
                                 "'a'b'", "''", "'/*'", "url(a/b.png)", "'it\\'s'", "\"A\"", "a'\"'b"}) {
    EXPECT_EQ(compare(value), "");
  }
  EXPECT_EQ(compare("x\0y'"sv), "");
  std::mt19937 random(5);
  const std::vector<std::string_view> pieces = {"a", " ", "'", "\"", "/", "*", "\\", "\n", "\r", ",", "(", ")",
                                                "\0"sv};
  for (int n = 0; n < 20000; ++n) {
    std::string value;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) value += pieces[random() % pieces.size()];
    ASSERT_EQ(compare(value), "");
  }
}

// Merges of the same value under the same entries are remembered for the
// call; one that differs in the value, an entry or the separator is not
// taken for another.
TEST(StyleAttribute, RepeatedMergesComeOutAsTheFirst) {
  const std::vector<Recorded> recorded = {
      {"color", "red"}, {"margin", "1px !important"}, {"border", "0", 1}, {"color", "blue !important", 2}};
  RecordedMap all(recorded);
  const std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> merges = {
      {"color: green", {0, 1}}, {"color: green", {0, 1}}, {"color: green", {3, 1}}, {"color: green", {0}},
      {"margin: 0", {0, 1}},    {"color: green", {0, 1}}, {"margin: 0", {2, 1}},    {"margin: 0", {2, 1}}};
  for (const bool minify : {false, true}) {
    DeclarationPool pool;
    DeclarationTexts texts = all.texts(minify);
    for (const auto& [existing, chosen] : merges) {
      std::vector<Recorded> picked;
      for (const std::uint32_t d : chosen) picked.push_back(recorded[d]);
      // What a fresh pool writes for the same merge.
      RecordedMap alone(picked);
      ElementStyleMap alone_map = alone.map();
      DeclarationTexts alone_texts = alone.texts(minify);
      DeclarationPool fresh;
      std::string want;
      ASSERT_TRUE(write_merged_style_value(want, existing, alone_map, alone_texts, fresh));

      std::vector<StyleEntry> entries;
      for (const std::uint32_t d : chosen) {
        const std::uint32_t important = is_important_value(recorded[d].value) ? StyleEntry::kImportant : 0;
        entries.push_back(StyleEntry{d, recorded[d].specificity | important});
      }
      const std::vector<css::Declaration> declarations = [&] {
        std::vector<css::Declaration> out;
        for (const auto& r : recorded) out.push_back(css::Declaration{r.name, r.value});
        return out;
      }();
      ElementStyleMap map(entries, declarations);
      std::string got;
      ASSERT_TRUE(write_merged_style_value(got, existing, map, texts, pool));
      EXPECT_EQ(got, want) << "existing: " << existing << " minify=" << minify;
    }
  }
}

// Big attributes merged with many properties take the indexed path; it must
// agree with the scan, first match included.
TEST(StyleAttribute, MergeManyDeclarations) {
  std::string existing;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    // p4 is important in the attribute: it keeps its own value.
    existing += numbered("p", i) + numbered(": e", i) + (i == 4 ? " !important;" : ";");
    names.push_back(numbered("p", i * 2));
  }
  existing += "p0: again";
  std::vector<Recorded> recorded;
  for (const auto& n : names) recorded.push_back({n, "r !important"});
  recorded.push_back({"p1", "r"});
  RecordedMap recorded_map(recorded);
  ElementStyleMap map = recorded_map.map();
  DeclarationPool pool;
  std::string out;
  DeclarationTexts texts = recorded_map.texts(true);
  ASSERT_TRUE(write_merged_style_value(out, existing, map, texts, pool).has_value());
  std::string expected;
  for (int i = 60; i < 120; i += 2) expected += numbered("p", i) + ":r;";
  for (int i = 0; i < 60; ++i) {
    const std::string own = i == 4 ? numbered("e", i) + " !important" : numbered("e", i);
    expected += numbered("p", i) + ":" + (i % 2 == 0 && i != 4 ? std::string("r") : own) + ";";
  }
  expected += "p0:again";
  EXPECT_EQ(out, expected);
}

TEST(StyleAttribute, PoolParsesEachAttributeValueOnce) {
  // Elements repeat attribute values; each distinct one is parsed once per
  // separator, whatever it is merged with, and a failing one is not kept.
  DeclarationPool pool;
  const std::string value = "margin: 0; color: blue !important; padding:1px";
  RecordedMap added(std::vector<Recorded>{{"x", "1"}});
  RecordedMap important(std::vector<Recorded>{{"margin", "2px !important"}, {"color", "red !important"}});
  const std::pair<RecordedMap*, std::string_view> merges[] = {
      {&added, "x: 1;margin: 0;color: blue !important;padding: 1px"},
      {&important, "margin: 2px;color: blue !important;padding: 1px"},
      {&added, "x: 1;margin: 0;color: blue !important;padding: 1px"},
  };
  for (const auto& [recorded, expected] : merges) {
    const std::string copy = value;  // another string, the same value
    ElementStyleMap styles = recorded->map();
    DeclarationTexts texts = recorded->texts(false);
    std::string out;
    ASSERT_TRUE(write_merged_style_value(out, copy, styles, texts, pool).has_value());
    EXPECT_EQ(out, expected);
  }
  EXPECT_EQ(pool.size(), 1u);
  const char* text = pool.parse(value, ": ")->declarations.front().text.data();
  EXPECT_EQ(pool.parse(std::string(value), ": ")->declarations.front().text.data(), text);
  ASSERT_TRUE(pool.parse(value, ":").has_value());
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_FALSE(pool.parse("color red", ": ").has_value());
  EXPECT_FALSE(pool.parse("color red", ": ").has_value());
  EXPECT_EQ(pool.size(), 2u);
  // An empty value as the first one: nothing to store, no declarations.
  DeclarationPool fresh;
  ASSERT_TRUE(fresh.parse("", ": ").has_value());
  EXPECT_TRUE(fresh.parse("", ": ")->declarations.empty());
}

// What the declaration-list parser reads: "name=[value]" per declaration,
// or "error" when it reports one.
std::string parsed_by_parser(std::string_view value) {
  std::string out;
  css::DeclarationListParser parser(value);
  while (auto item = parser.next()) {
    const auto* declaration = std::get_if<css::Declaration>(&*item);
    if (declaration == nullptr) return "error";
    out += std::string(declaration->name) + "=[" + std::string(declaration->value) + "]";
    if (is_important_as_written(declaration->value)) out += "!";
  }
  return out;
}

// Over 20,000 values of up to 15 of `pieces` (every other one after "a:"):
// where `read` reads a value (does not say "declined"), it reads what
// `definition` does, and it reads more than 1,000 of them.
void expect_agreement(std::uint32_t seed, const std::vector<std::string_view>& pieces,
                      std::string (*read)(std::string_view), std::string (*definition)(std::string_view)) {
  std::mt19937 random(seed);
  int read_values = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string value = n % 2 ? "a:" : "";
    const int length = static_cast<int>(random() % 16);
    for (int k = 0; k < length; ++k) value += pieces[random() % pieces.size()];
    const std::string got = read(value);
    if (got == "declined") continue;
    ++read_values;
    ASSERT_EQ(got, definition(value)) << "value «" << value << "»";
  }
  EXPECT_GT(read_values, 1000);
}

// The same from the plain reader, or "declined"; an important value is
// marked "!" after its brackets, and so is one that the browser's reading
// calls important.
std::string read_plainly(std::string_view value) {
  std::vector<PlainDeclaration> declarations;
  if (!read_plain_declarations(value, declarations)) return "declined";
  std::string out;
  for (const auto& [d, important] : declarations) {
    out += std::string(d.name) + "=[" + std::string(d.value) + "]";
    if (important) out += "!";
  }
  return out;
}

TEST(StyleAttribute, PlainDeclarationsReadAsTheParserReadsThem) {
  // Read by the fast reader, which must agree with the parser.
  for (const char* value :
       {"", " ", ";;", "color: red", "color:red;", " color : red ; margin:0 ", "a:", "a:;b: ;", "-webkit-x: 1",
        "_x: 1", "font: 12px/1.5 Arial, sans-serif", "color: rgb(1, 2, 3) !important", "background: url(a.png) no-repeat",
        "width: calc(100% - 2px)", "x: a:b", "x: #fff\t", "x:\n1\r\n;\fy:2", "x: <!-- -->", "x: @y", "x: 1 ! important",
        "x: \xC3\xA9t\xC3\xA9", "x: */", "mso-line-height-rule: exactly", "x: (a) (b)",
        "font-family: 'Open Sans', \"A;B\", serif", "x: '' \"\"", "background: url('a;b.png') center",
        "background: URL( \"a\" )", "x: url(a.png)", "x: url(a.png) url(b)", "x: f(a'b')", "x: #url(a)",
        "x: 1 !important", "x: 1!IMPORTANT ", "x: 1 ! Important\t", "x: !important", "x: a-important",
        "x: a !-important", "x: !!important", "x: '!important'", "x: f(!important)", "x: 1 !importants",
        "x: 5important", "x: #!important"}) {
    const std::string read = read_plainly(value);
    EXPECT_NE(read, "declined") << "value «" << value << "»";
    if (read != "declined") {
      EXPECT_EQ(read, parsed_by_parser(value)) << "value «" << value << "»";
    }
  }
  // Left to the parser: what the reader cannot be sure it reads the same.
  for (const char* value :
       {"color red", "5px: 1", "--x: 1", "-5x: 1", "-: 1", "a\\:b: 1", "\xC3\xA9: 1", "x: a\\;b",
        "x: /* c */ 1", "/* c */ x: 1", "x: {a}", "x: [a]", "x: url(a;b)", "x: f(g(1))", "x: f(1", "x: 1)",
        "@media x {}", "} x: 1", "x: 1 /*", "x: 'a", "x: 'a\\'b'", "x: 'a\nb'", "x: url(a'b)", "x: url(a b)",
        "x: url(a;b)", "x: url(a(b)", "x: url(a\\)b)", "x: url('a'", "x: url(a", "x:@url([.png);y:1",
        "x:@url(/*a.);y:1", "x:<!--url(a'b);y:1')"}) {
    EXPECT_EQ(read_plainly(value), "declined") << "value «" << value << "»";
  }
  EXPECT_EQ(read_plainly("x: a\0b"sv), "declined");
  // Generated values over the pieces that decide the structure: where the
  // reader reads, it reads what the parser reads.
  const std::vector<std::string_view> pieces = {
      "a", "b", "-", "_", ":", ";", " ", "\t", "important", "IMPORTANT", "!", "\n", "\r", "\f", "(", ")", "/", "*", "!", "\"", "'", "\\", "{", "}",
      "[", "]", "@", "#", ",", ".", "5", "%", "\xC3\xA9", "url(", "URL(", "url( ", "@url(", "<!--url(", "x:", "<!--", "-->",
      "\0"sv};
  expect_agreement(7, pieces, read_plainly, parsed_by_parser);
}

// The same from the one-pass reader of simple declarations, or "declined",
// with values trimmed as the plain reader's are when they are written.
std::string read_simply(std::string_view value) {
  std::string out;
  const bool simple = css::read_simple_declarations(value, [&](std::string_view name, std::string_view v, bool) {
    out += std::string(name) + "=[" + std::string(v) + "]";
  });
  return simple ? out : "declined";
}

std::string read_plainly_trimmed(std::string_view value) {
  std::vector<PlainDeclaration> declarations;
  if (!read_plain_declarations(value, declarations)) return "declined";
  std::string out;
  for (const auto& [d, important] : declarations)
    out += std::string(d.name) + "=[" + std::string(base::trim_white_space(d.value)) + "]";
  return out;
}

TEST(StyleAttribute, SimpleDeclarationsReadAsThePlainReaderReadsThem) {
  for (const char* value :
       {"", " ; ;", "color: red", " color : red ; margin:0 10px ", "a:;b: ;", "-webkit-x: 1", "_x: 1",
        "font: 12px/1.5 Arial, sans-serif", "color: rgb(1, 2, 3) !important", "background: url(a.png) no-repeat",
        "x: url('a;b.png') center", "font-family: 'Open Sans', Arial", "x: 'a/*b'", "x:\n1\r\n;\fy:2",
        "x: (a) (b)", "x: #url(a)", "x: a:b"}) {
    const std::string simple = read_simply(value);
    EXPECT_NE(simple, "declined") << "value «" << value << "»";
    EXPECT_EQ(simple, simple == "declined" ? simple : read_plainly_trimmed(value)) << "value «" << value << "»";
  }
  // Left to the plain reader.
  for (const char* value : {"x: \"a\"", "x: 'a\"b'", "x: 'a\tb'", "x: \xC3\xA9", "x: a\x0B", "x: f(g(1))", "x: url( a )", "x: url(a b)",
                            "x: url(a'b)", "x: /* c */ 1", "x: 'a", "x: f(1", "x: 1)", "--x: 1", "x: {a}", "x: [a]"}) {
    EXPECT_EQ(read_simply(value), "declined") << "value «" << value << "»";
  }
  // Generated values: where the simple reader reads, it reads what the
  // plain reader reads.
  const std::vector<std::string_view> pieces = {
      "a", "b", "-", "_", ":", ";", " ", "\t", "important", "!", "\n", "\r", "\f", "(", ")", "/", "*", "\"", "'", "\\",
      "{", "}", "[", "]", "@", "#", ",", ".", "5", "%", "\xC3\xA9", "\x0B", "url(", "URL(", "url( ", "@url(", "x:", "\0"sv};
  expect_agreement(11, pieces, read_simply, read_plainly_trimmed);
}

}  // namespace
}  // namespace morvane::html
