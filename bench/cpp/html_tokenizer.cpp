// Tokenizer throughput over the email corpus (all files, each tokenized to
// the end), and over synthetic inputs that stress one path each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/parser/tokenizer.h"

namespace {

// The files are left in directory order, since each iteration covers the whole set and the byte
// total does not depend on order.
std::vector<std::string> load_corpus() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::string(MORVANE_SHARED_DIR) + "/corpus/emails")) {
    if (e.path().extension() != ".html") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  return out;
}

// Pulls tokens until the end-of-file token, which is not counted. Returning the count gives the
// caller a value to hand to DoNotOptimize, so the work is kept.
std::size_t tokenize(const std::string& input) {
  morvane::html::Tokenizer t(input);
  std::size_t n = 0;
  while (t.next_token().type != morvane::html::TokenType::EndOfFile) ++n;
  return n;
}

void run(benchmark::State& state, const std::vector<std::string>& inputs) {
  std::size_t bytes = 0;
  for (const auto& s : inputs) bytes += s.size();
  for (auto _ : state)
    for (const auto& s : inputs) benchmark::DoNotOptimize(tokenize(s));
  // Bytes of one pass times the number of passes; the library divides by the time to report bytes
  // per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TokenizeEmailCorpus(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static loads the files only once.
  static const auto corpus = load_corpus();
  run(state, corpus);
}
BENCHMARK(BM_TokenizeEmailCorpus);

void BM_TokenizeText(benchmark::State& state) {
  std::string s;
  while (s.size() < (1 << 20)) s += "The quick brown fox jumps over the lazy dog. ";
  run(state, {s});
}
BENCHMARK(BM_TokenizeText);

void BM_TokenizeTagsWithAttributes(benchmark::State& state) {
  std::string s;
  while (s.size() < (1 << 20))
    s += "<td class=\"content-block\" style=\"padding:0 0 20px;color:#333\" align=center>x</td>";
  run(state, {s});
}
BENCHMARK(BM_TokenizeTagsWithAttributes);

void BM_TokenizeCharacterReferences(benchmark::State& state) {
  // Mixes named references, a numeric one, and "&copy" without its semicolon.
  std::string s;
  while (s.size() < (1 << 20)) s += "a&nbsp;b&amp;c&#8212;d&copy e&zwnj;";
  run(state, {s});
}
BENCHMARK(BM_TokenizeCharacterReferences);

}  // namespace

BENCHMARK_MAIN();
