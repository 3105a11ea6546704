#!/bin/sh
# Configures and builds with CMake. `build.sh addon` builds only the add-on
# (what `npm install` needs when no prebuilt add-on fits); without an
# argument everything is built.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Without CMake or a compiler CMake cannot even say what else is missing, so
# this names everything a build from source needs.
for tool in cmake make c++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    cat >&2 <<MESSAGE
morvane: building from source needs $tool, which is not installed.
A build from source needs CMake 3.25 or newer, make, a C++23 compiler
(g++ 12 or newer) and the headers of libcurl, libidn2, mimalloc and xxHash.
On Debian or Ubuntu:
  sudo apt-get install -y cmake make g++ libcurl4-openssl-dev libidn2-dev libmimalloc-dev libxxhash-dev
MESSAGE
    exit 1
  fi
done

target=""
settings=""
if [ "${1:-}" = addon ]; then
  target="--target morvane_node"
  settings="-DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF"
fi
# The node running npm (or the one on PATH) generates the root certificates.
[ -n "${MORVANE_NODE:-}" ] && settings="$settings -DMORVANE_NODE_EXECUTABLE=$MORVANE_NODE"
# Configure on first use, and again whenever the caller passes settings.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ -n "${CMAKE_ARGS:-}" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release $settings ${CMAKE_ARGS:-} >/dev/null
fi
# QUIET=1 keeps the build's output to itself unless it fails (make demo
# prints only the inlined email).
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
if [ "${QUIET:-0}" = 1 ]; then
  cmake --build "$BUILD_DIR" $target -j "$JOBS" -- --no-print-directory >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
else
  cmake --build "$BUILD_DIR" $target -j "$JOBS" -- --no-print-directory
fi
