// Throughput of parse_document, in MB/s, on every corpus email and on a
// generated 10 MB document (nested tables, attributes, text, entities), plus
// the peak resident memory of parsing that document.
//
//   bench_html_parse [--seconds S] [--emit-synthetic FILE] [--file FILE]...
//
// Output lines: "<name>\t<bytes>\t<MB/s>", then "median\t...", then the
// memory figures. --emit-synthetic writes the generated document and exits
// (the comparison driver feeds the same bytes to the peer parser); --file
// replaces the corpus by the given files.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/parser/parse.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
volatile std::size_t g_sink = 0;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A deterministic email-like document of at least `target` bytes.
std::string synthetic_document(std::size_t target) {
  std::string out;
  out.reserve(target + 4096);
  out +=
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html><head><meta charset=\"utf-8\"><title>Synthetic &amp; large</title>"
      "<style>td{padding:0} .c{color:#333}</style></head><body style=\"margin:0\">\n";
  for (std::size_t i = 0; out.size() < target; ++i) {
    const std::string n = std::to_string(i);
    out += "<table class=\"outer row-" + n +
           "\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" role=\"presentation\">"
           "<tr><td align=\"center\" valign=\"top\" bgcolor=\"#f4f4f4\">\n"
           "<table width=\"600\" class=\"inner\" style=\"max-width:600px;margin:0 auto\"><tbody>"
           "<tr><td class=\"c h\" style=\"font-family:Arial,sans-serif;font-size:16px;line-height:24px\">"
           "<h2 id=\"s" + n + "\">Section " + n + " &mdash; news &amp; updates</h2>"
           "<p>Dear customer, here is item&nbsp;" + n +
           " of our newsletter &copy; 2024. Prices from &euro;9.99 &#8212; "
           "<a href=\"https://example.com/item?id=" + n + "&amp;utm_source=mail\" target=\"_blank\">"
           "<b>read more</b></a> or <i>reply</i> &lt;today&gt;.<br>\n"
           "<img src=\"https://example.com/i/" + n + ".png\" alt=\"\" width=\"32\" height=\"32\"></p>"
           "<table class=\"cols\"><tr><td width=\"50%\"><span class=\"x\">left &quot;" + n +
           "&quot;</span></td><td width=\"50%\"><font color=\"#999\" face=\"Arial\">right</font>"
           "</td></tr></table>"
           "</td></tr></tbody></table>\n</td></tr></table>\n";
  }
  out += "</body></html>\n";
  return out;
}

double measure_mb_per_s(const std::string& html, double seconds) {
  {
    const auto doc = morvane::html::parse_document(html, 32);  // warm-up
    g_sink = g_sink + doc.nodes.size();
  }
  std::size_t iterations = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    const auto doc = morvane::html::parse_document(html, 32);
    g_sink = g_sink + doc.nodes.size();
    ++iterations;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds || iterations < 3);
  return static_cast<double>(html.size()) * static_cast<double>(iterations) / elapsed / 1e6;
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.3;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--emit-synthetic") && i + 1 < argc) {
      std::ofstream(argv[++i], std::ios::binary) << synthetic_document(10u << 20);
      return 0;
    } else if (!std::strcmp(argv[i], "--file") && i + 1 < argc) {
      files.emplace_back(argv[++i]);
    }
  }

  // Memory first, while the process is still small: the peak while parsing
  // the 10 MB document, against the size of the input.
  const std::string synthetic = synthetic_document(10u << 20);
  const long before_kb = peak_rss_kb();
  {
    const auto doc = morvane::html::parse_document(synthetic, 32);
    g_sink = g_sink + doc.nodes.size();
  }
  const long after_kb = peak_rss_kb();

  if (files.empty()) {
    const fs::path dir = fs::path(MORVANE_SHARED_DIR) / "corpus" / "emails";
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".html" || e.path().extension() == ".htm") files.push_back(e.path());
    std::sort(files.begin(), files.end());
  }
  std::vector<double> rates;
  for (const fs::path& f : files) {
    const std::string html = read_file(f);
    const double rate = measure_mb_per_s(html, seconds);
    rates.push_back(rate);
    std::printf("%s\t%zu\t%.1f\n", f.filename().c_str(), html.size(), rate);
  }
  if (!rates.empty()) {
    std::vector<double> sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("median\t-\t%.1f\n", median);
  }
  std::printf("synthetic-10MB\t%zu\t%.1f\n", synthetic.size(), measure_mb_per_s(synthetic, seconds));
  // Halves of the document show whether the time is linear in the size.
  const std::string half = synthetic_document(5u << 20);
  std::printf("synthetic-5MB\t%zu\t%.1f\n", half.size(), measure_mb_per_s(half, seconds));
  const double input_mb = static_cast<double>(synthetic.size()) / (1 << 20);
  std::printf("peak-rss-before-parse-MB\t-\t%.1f\n", before_kb / 1024.0);
  std::printf("peak-rss-parse-10MB-MB\t-\t%.1f\n", after_kb / 1024.0);
  std::printf("parse-peak-over-input\t-\t%.2f\n", (after_kb - before_kb) / 1024.0 / input_mb);
  return 0;
}
