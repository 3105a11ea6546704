#!/bin/sh
# Side-by-side parse throughput: morvane's parse_document against parse5, on
# the corpus emails and a generated 10 MB document.
#
#   bench/html_parse.sh [build-dir] [seconds-per-figure]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-0.3}
bench=$build/bench/bench_html_parse
[ -x "$bench" ] || { echo "missing $bench (build the bench_html_parse target)" >&2; exit 1; }
[ -d "$here/../node_modules/parse5" ] || (cd "$here/.." && npm install --no-audit --no-fund >/dev/null)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bench" --emit-synthetic "$tmp/synthetic.html"
"$bench" --seconds "$seconds" > "$tmp/ours.txt"
node "$here/html_parse_peer.js" --seconds "$seconds" --synthetic "$tmp/synthetic.html" > "$tmp/peer.txt"

awk -F'\t' '
  NR == FNR { peer[$1] = $3; next }
  FNR == 1 { printf "%-32s %10s %12s %12s %8s\n", "input", "bytes", "morvane MB/s", "parse5 MB/s", "ratio" }
  {
    if ($1 in peer && peer[$1] + 0 > 0)
      printf "%-32s %10s %12s %12s %7.1fx\n", $1, $2, $3, peer[$1], $3 / peer[$1]
    else
      printf "%-32s %10s %12s\n", $1, $2, $3
  }
' "$tmp/peer.txt" "$tmp/ours.txt"
