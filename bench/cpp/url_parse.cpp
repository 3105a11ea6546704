// URL parsing throughput: the hrefs a stylesheet loader meets (absolute,
// relative against a base, file URLs, an IDN host).
#include <benchmark/benchmark.h>

#include <string_view>

#include "url/url.h"

namespace {

using morvane::url::parse;

void BM_ParseAbsolute(benchmark::State& state) {
  constexpr std::string_view input = "https://cdn.example.com/assets/css/main.min.css?v=20240101";
  for (auto _ : state)
    benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseAbsolute);

void BM_ResolveRelative(benchmark::State& state) {
  // Parsed once outside the loop and dereferenced there without a check, so this literal must be a
  // valid URL.
  const auto base = parse("https://example.com/newsletter/2024/issue-12/index.html");
  // Resolves to /newsletter/css/print.css: index.html is dropped, two levels are climbed, and the
  // "./" vanishes.
  constexpr std::string_view href = "../../css/./print.css";
  for (auto _ : state)
    benchmark::DoNotOptimize(parse(href, &*base));
  // Counts the bytes of the reference only, not those of the base.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * href.size()));
}
BENCHMARK(BM_ResolveRelative);

void BM_ParseFile(benchmark::State& state) {
  constexpr std::string_view input = "file:///srv/site/styles/email.css";
  for (auto _ : state)
    benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseFile);

void BM_ParseIdn(benchmark::State& state) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
  // of "cher" is one. The two escaped bytes are the UTF-8 form of ü.
  constexpr std::string_view input = "https://b\xC3\xBC" "cher.example/styles.css";
  for (auto _ : state)
    benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseIdn);

void BM_ParseEncoded(benchmark::State& state) {
  // Has spaces in the password, path, query and fragment and a two-byte é in the path, all of
  // which need percent-encoding.
  constexpr std::string_view input =
      "https://user:pa ss@example.com:8080/a path/with spaces/and\xC3\xA9/x.css?q=a b&c=d#frag ment";
  for (auto _ : state)
    benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseEncoded);

}  // namespace

BENCHMARK_MAIN();
