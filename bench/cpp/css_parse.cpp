// Throughput of the CSS tokenizer and of parse_stylesheet, in MB/s, on the
// CSS of the corpus emails and on a generated framework-sized stylesheet.
//
//   bench_css_parse [seconds-per-figure]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "css/declaration_list.h"
#include "css/stylesheet.h"
#include "css/tokenizer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each timed lambda adds a count taken from its result here. A volatile write is an observable
// effect, so the compiler cannot drop the parse whose result nothing else uses.
volatile std::size_t g_sink = 0;

// Works byte by byte, so the result keeps the length of the input and an offset found in it also
// fits the original text, which corpus_css relies on. The cast to unsigned char matters because
// std::tolower is undefined for negative values other than EOF, and non-ASCII bytes can be
// negative as plain char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text of every <style> element of the corpus emails (a crude search is
// enough for a benchmark), each followed by a line feed.
std::string corpus_css() {
  std::string out;
  std::filesystem::path dir = std::filesystem::path(MORVANE_SHARED_DIR) / "corpus" / "emails";
  std::vector<std::filesystem::path> files;
  // Throws std::filesystem::filesystem_error if the corpus directory is absent.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".html") files.push_back(e.path());
  // Directory order is unspecified; sorting makes the joined text the same on every run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string html = ss.str();
    std::string low = lower(html);
    for (std::size_t pos = 0;;) {
      std::size_t open = low.find("<style", pos);
      if (open == std::string::npos) break;
      std::size_t content = low.find('>', open);
      // A tag or element left unclosed ends the search in this file; the blocks already copied
      // stay.
      if (content == std::string::npos) break;
      std::size_t close = low.find("</style", content);
      if (close == std::string::npos) break;
      // The offsets come from the lowered copy, the text from the original. For
      // "<style>a{}</style>", content is 6 and close is 10, so 10 - 6 - 1 = 3 bytes are copied
      // from offset 7.
      out.append(html, content + 1, close - content - 1);
      out += '\n';
      // Searching on from the end tag cannot find the same element again, because "</style" does
      // not contain "<style".
      pos = close;
    }
  }
  return out;
}

// A utility-framework-like stylesheet of about `bytes` bytes: many small
// rules with escaped class names, media queries, comments and some
// longer declaration blocks.
std::string generated_css(std::size_t bytes) {
  static const char* const kProps[] = {"margin", "padding", "color", "background-color", "font-size",
                                       "line-height", "border", "display", "width", "max-width"};
  static const char* const kValues[] = {"0", "1rem", "#1f2937", "rgb(59 130 246 / 0.5)", "0.875rem",
                                        "1.25rem", "1px solid transparent", "flex", "100%", "calc(100% - 2rem)"};
  std::string out;
  // The size is tested only between rules, so the last rule runs past `bytes`; the slack holds it
  // without a reallocation.
  out.reserve(bytes + 1024);
  out += "/*! generated framework stylesheet */\n*,::before,::after{box-sizing:border-box;border:0 solid}\n";
  unsigned n = 0;
  while (out.size() < bytes) {
    if (n % 200 == 0) out += "/* section " + std::to_string(n) + " */\n";
    // A fifth of the rules sit inside media queries.
    bool media_start = n % 250 == 200;
    // Rules 200 to 249 of each 250 are inside: the block opens before the first and closes after
    // the last.
    bool media_end = n % 250 == 249;
    // Widths run from 640 to 1408 in steps of 128; n = 200 gives 200 % 7 = 4 and so 1152px.
    if (media_start) out += "@media (min-width: " + std::to_string(640 + n % 7 * 128) + "px) {\n";
    unsigned p = n % 10;
    out += ".md\\:p-" + std::to_string(n) + ", .hover\\:text-" + std::to_string(n % 97) + ":hover > a[href^=\"http\"] {";
    out += kProps[p];
    out += ": ";
    // 7 and 10 share no factor, so ten successive rules use all ten values. Rule 3 pairs
    // background-color with entry 21 % 10 = 1, "1rem".
    out += kValues[(n * 7) % 10];
    out += ";";
    if (n % 3 == 0) {
      out += " --tw-ring-offset-shadow: var(--tw-ring-inset) 0 0 0 var(--tw-ring-offset-width) var(--tw-ring-offset-color);";
      out += kProps[(p + 3) % 10];
      out += ": ";
      out += kValues[(n * 3) % 10];
      // No semicolon follows, so the closing brace has to end this declaration.
      out += " !important";
    }
    out += "}\n";
    if (media_end) out += "}\n";
    ++n;
  }
  return out;
}

template <class F>
void measure(const char* name, const std::string& css, double seconds, F&& f) {
  // Warm up, then repeat until the time budget is spent.
  f(css);
  std::size_t runs = 0;
  auto begin = Clock::now();
  double elapsed = 0;
  // The budget is tested after a run, so even a budget of zero gives one timed run.
  do {
    f(css);
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  } while (elapsed < seconds);
  double mb = static_cast<double>(css.size()) * static_cast<double>(runs) / 1e6;
  std::printf("  %-34s %9.1f MB/s  (%zu runs)\n", name, mb / elapsed, runs);
}

void run(const char* title, const std::string& css, double seconds) {
  std::printf("%s: %zu bytes\n", title, css.size());
  measure("tokenizer", css, seconds, [](const std::string& text) {
    morvane::css::Tokenizer tokenizer(text);
    std::size_t tokens = 0;
    while (tokenizer.next().type != morvane::css::TokenType::EndOfInput) ++tokens;
    g_sink = g_sink + tokens;
  });
  measure("parse_stylesheet (inline)", css, seconds, [](const std::string& text) {
    auto sheet = morvane::css::parse_stylesheet(text, false, true);
    g_sink = g_sink + sheet.declarations.size();
  });
  measure("parse_stylesheet (keep at-rules)", css, seconds, [](const std::string& text) {
    auto sheet = morvane::css::parse_stylesheet(text, true, true);
    g_sink = g_sink + sheet.declarations.size() + sheet.at_rules_text->size();
  });
  // Parsed once more outside the timing, only to print the counts.
  auto sheet = morvane::css::parse_stylesheet(css, false, true);
  std::printf("  (%zu rules, %zu declarations)\n", sheet.rules.size(), sheet.declarations.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0, which leaves one warm-up and one timed run per figure.
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  std::string corpus = corpus_css();
  run("corpus <style> CSS", corpus, seconds);
  run("generated framework stylesheet", generated_css(1500000), seconds);
  // Many style attributes: parse_declaration_list on small texts.
  std::string attribute = "color: red; font-size: 12px; margin: 0 auto; background: url(x.png) no-repeat";
  measure("parse_declaration_list (attribute)", attribute, seconds, [](const std::string& text) {
    std::size_t n = 0;
    auto parser = morvane::css::parse_declaration_list(text);
    while (parser.next()) ++n;
    g_sink = g_sink + n;
  });
  return 0;
}
