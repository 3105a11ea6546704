#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -eu
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
DIR=build-fuzz
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# libFuzzer comes with clang. clang 16 can compile libstdc++ 12's
# <expected> once it is told it has the C++20 concepts level it implements
# (the predefined macro still reports the older value).
if [ ! -f "$DIR/CMakeCache.txt" ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_FUZZ=ON \
    -DMORVANE_TESTS=OFF -DMORVANE_ADDON=OFF -DMORVANE_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-Wno-macro-redefined -D__cpp_concepts=202002L" >/dev/null
fi
cmake --build "$DIR" -j "$JOBS"
# One seed file per case of the WPT URL data ("input", NUL, "base"), made
# afresh from ../shared on every run, plus the href forms documents use.
url_seeds() {
  seed_dir="$DIR/seeds/fuzz_url_parse"
  rm -rf "$seed_dir"
  mkdir -p "$seed_dir"
  node -e '
    const fs = require("fs");
    const [data, dir] = process.argv.slice(1);
    const cases = JSON.parse(fs.readFileSync(data, "utf8")).filter((c) => typeof c === "object");
    const base = "https://example.com/mail/news/";
    const hrefs = ["//host/a.css", "/a.css", "a.css", "../a.css?v=1#x", "file:///x", "https://cdn.example/a.css"];
    const seeds = cases.map((c) => c.input + "\0" + (c.base ?? ""));
    for (const h of hrefs) seeds.push(h + "\0" + base, h + "\0");
    seeds.forEach((s, i) => fs.writeFileSync(dir + "/seed-" + i, s));
  ' ../shared/conformance/wpt-url/urltestdata.json "$seed_dir" >&2
  echo "$seed_dir"
}

# The corpus emails (several link stylesheets) as pipeline inputs: option
# bytes that switch loading on (through the failing and the serving test
# fetcher), the email, an empty fragment CSS and a base URL.
pipeline_seeds() {
  seed_dir="$DIR/seeds/fuzz_pipeline"
  rm -rf "$seed_dir"
  mkdir -p "$seed_dir"
  for email in ../shared/corpus/emails/*.html; do
    name=$(basename "$email" .html)
    for loading in 001 003 007; do
      { printf "\\000\\$loading"; cat "$email"; printf '\000\000https://example.com/mail/'; } >"$seed_dir/$name-$loading"
    done
  done
  echo "$seed_dir"
}

for target in "$DIR"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$DIR/corpus/$name"
  mkdir -p "$corpus"
  # The example emails seed the targets that take HTML, the corpus emails
  # the pipeline, the URL suite's inputs and bases the URL parser (read
  # only: new inputs go to the first directory).
  seeds=""
  case $name in
    fuzz_html_parser | fuzz_selection) seeds=examples ;;
    fuzz_pipeline) seeds="examples $(pipeline_seeds)" ;;
    fuzz_url_parse) seeds=$(url_seeds) ;;
  esac
  # A dictionary beside the target's source, when there is one.
  dict=""
  [ -f "fuzz/${name#fuzz_}.dict" ] && dict="-dict=fuzz/${name#fuzz_}.dict"
  echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
  # shellcheck disable=SC2086
  "$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=0 -artifact_prefix="$DIR/" $dict "$corpus" $seeds 2>"$DIR/$name.log" ||
    { tail -50 "$DIR/$name.log"; exit 1; }
done
