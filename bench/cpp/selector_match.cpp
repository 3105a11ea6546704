// Selector matching throughput: a framework-sized stylesheet (2,000 selector
// pieces) against a generated 10,000-element email-like document, plus a
// single simple selector and selector parsing on their own, and whole rule
// application (apply_rules) on the corpus emails.
//
// "tests" counts selector-against-element tests (every element of the
// document is tested once per selector piece); the `time/test` counter is the
// cost of one test (printed with an SI prefix: "4.2n" is 4.2 ns).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "css/selector_parser.h"
#include "css/stylesheet.h"
#include "html/document/document.h"
#include "html/iter/select.h"
#include "html/parser/parse.h"
#include "lib/apply_rules.h"
#include "lib/gather_css.h"

namespace {

using namespace morvane;
using html::Atom;
using html::Attribute;
using html::Document;
using html::NodeId;
using html::QualifiedName;

// prefix + number, built by appending (g++ 12 warns falsely on "x" + std::string).
std::string cat(std::string_view prefix, int number) {
  std::string out(prefix);
  out += std::to_string(number);
  return out;
}

// Builds a document node by node without the HTML parser, so its shape depends only on the calls
// made. A parent has to exist before its children, because element and text attach the new node at
// once.
class Builder {
 public:
  // The capacity is above the 12,504 elements and texts that make_email(500) adds.
  Builder() : doc_(Document::with_capacity(16384)) {}

  // Attributes are added in the order id, class, extra. An empty id or class means the attribute
  // is left out, not written with an empty value.
  NodeId element(NodeId parent, std::string_view name, std::string class_value = {}, std::string id = {},
                 std::vector<std::pair<std::string_view, std::string>> extra = {}) {
    std::vector<Attribute> attributes;
    if (!id.empty()) attributes.push_back(attr("id", std::move(id)));
    if (!class_value.empty()) attributes.push_back(attr("class", std::move(class_value)));
    for (auto& [n, v] : extra) attributes.push_back(attr(n, std::move(v)));
    const QualifiedName qn{html::atoms::empty, html::atoms::ns_html, doc_.atoms().intern(name)};
    const NodeId e = doc_.push_element(qn, attributes, false);
    doc_.append(parent, e);
    // The element list is filled by hand here. The benchmarks take their test counts from its size
    // and BM_BaselineVisit walks it, so an element missing from it would falsify the figures.
    // make_email creates elements in document order, and the list has the same order.
    doc_.elements.push_back(e);
    return e;
  }
  void text(NodeId parent, std::string_view t) {
    doc_.append(parent, doc_.push_node(html::NodeData{doc_.make_text(t)}));
  }
  // Moves the document out, so the builder must not be used afterwards.
  Document take() { return std::move(doc_); }

 private:
  Attribute attr(std::string_view name, std::string_view value) {
    // Attribute names have no namespace, while element names are in the HTML one. The strings
    // given to element are gone when the call ends, so the value stored is the one doc_.keep
    // returns, not the argument itself.
    return Attribute{QualifiedName{html::atoms::empty, html::atoms::empty, doc_.atoms().intern(name)},
                     doc_.keep(value)};
  }
  Document doc_;
};

// ~20 elements per block, 500 blocks: nested layout tables, cards, links,
// lists, form fields, as newsletters are written.
Document make_email(int blocks) {
  Builder b;
  const NodeId html = b.element(html::DOCUMENT_ROOT, "html");
  b.element(html, "head");
  const NodeId body = b.element(html, "body", "body");
  const NodeId container = b.element(body, "div", "container");
  // One block adds 21 elements: 3 for the table frame, 6 in each of two columns, 4 for the list
  // and 2 for the input and image. With the 4 elements outside the loop, 500 blocks give 10,504
  // elements and 50 blocks give 1,054.
  for (int i = 0; i < blocks; ++i) {
    const NodeId table = b.element(container, "table", "row wrapper");
    const NodeId tbody = b.element(table, "tbody");
    const NodeId tr = b.element(tbody, "tr");
    for (int col = 0; col < 2; ++col) {
      // The classes x0 to x49 repeat every 25 blocks; block 30 gets x10 and x11.
      const NodeId td = b.element(tr, "td", cat("col-md-6 x", (i * 2 + col) % 50));
      const NodeId card = b.element(td, "div", cat("card c", i % 100));
      const NodeId h2 = b.element(card, "h2", "title");
      b.text(h2, "Heading");
      const NodeId p = b.element(card, "p", "text muted");
      b.text(p, "Some text ");
      b.element(p, "span", cat("c", (i + col) % 100));
      b.element(card, "a", cat("btn btn-primary btn-", i % 200), {}, {{"href", "https://x/"}});
      if (col == 0) {
        const NodeId ul = b.element(card, "ul", "list");
        for (int li = 0; li < 3; ++li) b.element(ul, "li", li == 1 ? "item active" : "item");
      } else {
        // The id is unique, as only the second column of a block has an input. The type is "email"
        // when i is a multiple of 3, so "[type=text]" matches two blocks out of three.
        b.element(card, "input", {}, cat("id", i), {{"type", i % 3 ? "text" : "email"}});
        b.element(card, "img", "logo", {}, {{"alt", "logo"}});
      }
    }
  }
  return b.take();
}

std::vector<std::string> make_stylesheet_selectors() {
  std::vector<std::string> out;
  for (int i = 0; i < 2000; ++i) {
    // Each of the ten forms occurs 200 times. The numbered forms deliver both hits and misses,
    // because their numbers run past those in the document.
    switch (i % 10) {
      // Gives btn-0 to btn-290 in steps of ten; the document stops at btn-199, so btn-200 and
      // above match nothing.
      case 0: out.push_back(cat(".btn-", i % 300)); break;
      case 1: out.push_back(".col-md-6 > .card .title"); break;
      case 2: out.push_back(cat("table td.x", i % 60)); break;
      case 3: out.push_back("a:hover"); break;
      case 4: out.push_back("li:nth-child(2n+1)"); break;
      case 5: out.push_back("[type=text]"); break;
      // Ids run from id6 to id1996, while the large document has id0 to id499, so 50 of these 200
      // selectors find an element.
      case 6: out.push_back(cat("#id", i)); break;
      case 7: out.push_back(cat("div.card p span.c", i % 120)); break;
      // The generated lists hold no links, so this matches nothing although there are links in
      // every card.
      case 8: out.push_back("ul li.item a"); break;
      case 9: out.push_back(".card h2 + p.text"); break;
    }
  }
  return out;
}

const Document& email() {
  // Built on the first call and shared by the benchmarks that use it. They call this before their
  // timed loop, so the building is not measured.
  static const Document doc = make_email(500);
  return doc;
}

// ~1,000 elements: fits in the L2 cache, so it shows the matching work apart
// from the memory traffic of the large document.
const Document& small_email() {
  static const Document doc = make_email(50);
  return doc;
}

void BM_Stylesheet(benchmark::State& state) {
  const Document& doc = email();
  const auto selectors = make_stylesheet_selectors();
  std::size_t matches = 0;
  for (auto _ : state) {
    // Made anew in each iteration, so the cost of filling the caches is counted, but shared by all
    // selectors of that iteration.
    html::SelectorCaches caches(doc);
    for (const std::string& selector : selectors) {
      // The result is dereferenced without a check, so every string from make_stylesheet_selectors
      // has to be a selector that select accepts.
      auto s = html::select(doc, selector, caches);
      while (auto e = s->next()) ++matches;
    }
  }
  benchmark::DoNotOptimize(matches);
  // 2,000 selectors times 10,504 elements are 21,008,000 tests per iteration.
  const double tests = static_cast<double>(selectors.size()) * static_cast<double>(doc.elements.size());
  state.counters["elements"] = static_cast<double>(doc.elements.size());
  state.counters["tests/s"] = benchmark::Counter(tests, benchmark::Counter::kIsIterationInvariantRate);
  // The rate flag multiplies by the iterations and divides by the time; kInvert turns tests per
  // second into seconds per test. An iteration of 84 ms would show as about 4n.
  state.counters["time/test"] = benchmark::Counter(tests, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_Stylesheet)->Unit(benchmark::kMillisecond);

void BM_OneSelector(benchmark::State& state, const char* selector, bool small) {
  const Document& doc = small ? small_email() : email();
  // Unlike in BM_Stylesheet, the caches outlive the iterations, so later iterations can use what
  // earlier ones stored.
  html::SelectorCaches caches(doc);
  std::size_t matches = 0;
  for (auto _ : state) {
    // The selector is passed as text in every iteration, so whatever select does with that text is
    // timed too. It weighs about ten times more per test in the small document.
    auto s = html::select(doc, selector, caches);
    while (auto e = s->next()) ++matches;
  }
  benchmark::DoNotOptimize(matches);
  const double tests = static_cast<double>(doc.elements.size());
  state.counters["time/test"] = benchmark::Counter(tests, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_OneSelector, class, ".btn-primary", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, class_small_doc, ".btn-primary", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, type, "li", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, type_small_doc, "li", true)->Unit(benchmark::kMicrosecond);
// Both documents contain id42, since even the small one has blocks 0 to 49.
BENCHMARK_CAPTURE(BM_OneSelector, id, "#id42", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, id_small_doc, "#id42", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, descendant, ".col-md-6 > .card .title", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, descendant_small_doc, ".col-md-6 > .card .title", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, nth_child, "li:nth-child(2n+1)", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, nth_child_small_doc, "li:nth-child(2n+1)", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, attribute, "[type=text]", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneSelector, attribute_small_doc, "[type=text]", true)->Unit(benchmark::kMicrosecond);

// The floor: visiting each element node and comparing its local name, with
// no selector machinery at all.
void BM_BaselineVisit(benchmark::State& state) {
  const Document& doc = email();
  // The lookup succeeds because make_email has already interned "li" in this document. Doing it
  // once leaves only an atom comparison in the loop.
  const Atom li = *doc.atoms().find("li");
  std::size_t matches = 0;
  for (auto _ : state) {
    for (NodeId id : doc.elements) {
      const html::ElementData* e = doc[id].data.element();
      // The null test guards the access to the name; the boolean adds 0 or 1.
      matches += e && e->name.local == li;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["time/test"] = benchmark::Counter(static_cast<double>(doc.elements.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineVisit)->Unit(benchmark::kMicrosecond);

void BM_ParseStylesheetSelectors(benchmark::State& state) {
  const auto selectors = make_stylesheet_selectors();
  // One scratch for the whole run, as an inlining call keeps one.
  css::SelectorParseScratch scratch;
  // Counting the successful parses gives the results a use, so the calls cannot be removed.
  std::size_t ok = 0;
  for (auto _ : state) {
    for (const std::string& selector : selectors) ok += css::parse_selector_list(selector, scratch).has_value();
  }
  benchmark::DoNotOptimize(ok);
  state.counters["time/selector"] = benchmark::Counter(
      static_cast<double>(selectors.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseStylesheetSelectors)->Unit(benchmark::kMicrosecond);

// One corpus email, parsed, with its combined style text parsed into rules:
// everything apply_rules needs, made once outside the timed loop.
struct CorpusCase {
  // The name is the bare file name, which BM_ApplyRulesCorpus filters on.
  std::string name;
  std::string html;
  html::Document document;
  std::string css;
  css::ParsedStylesheet stylesheet;
};

const std::vector<std::unique_ptr<CorpusCase>>& corpus() {
  static const std::vector<std::unique_ptr<CorpusCase>> cases = [] {
    std::vector<std::unique_ptr<CorpusCase>> out;
    const std::filesystem::path dir = std::filesystem::path(MORVANE_SHARED_DIR) / "corpus" / "emails";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".html") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    InlineOptions options;
    // Keeps linked stylesheets out, so the cases depend only on the local files.
    options.load_remote_stylesheets = false;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      // The case is put on the heap with an empty document first, and the text is parsed from its
      // member afterwards. Its address then stays the same when the vector grows, so views into
      // html or css remain valid.
      auto c = std::make_unique<CorpusCase>(CorpusCase{file.filename().string(), buffer.str(),
                                                       html::Document::with_capacity(32), {}, {}});
      c->document = html::parse_document(c->html, 32);
      auto css = gather_css(c->document, options, std::nullopt);
      // An email whose CSS cannot be gathered is left out, so there can be fewer cases than files.
      if (!css) continue;
      c->css = std::move(css->text);
      c->stylesheet = css::parse_stylesheet(c->css, false, true);
      out.push_back(std::move(c));
    }
    return out;
  }();
  return cases;
}

// Rule application over every corpus email (or the ones whose name holds
// `filter`), per call of the whole set.
void BM_ApplyRulesCorpus(benchmark::State& state, const char* filter) {
  std::vector<const CorpusCase*> cases;
  for (const auto& c : corpus())
    if (c->name.find(filter) != std::string::npos) cases.push_back(c.get());
  std::size_t styled = 0;
  for (auto _ : state) {
    for (const CorpusCase* c : cases) styled += apply_rules(c->document, c->stylesheet).size();
  }
  benchmark::DoNotOptimize(styled);
  // The time covers the whole set; dividing it by this counter gives the mean per email. A filter
  // that fits no name shows 0 here.
  state.counters["emails"] = static_cast<double>(cases.size());
}
BENCHMARK_CAPTURE(BM_ApplyRulesCorpus, all, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplyRulesCorpus, meow_receipt, "swu-meow-receipt")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
