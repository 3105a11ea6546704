#!/bin/sh
# Configures and builds with CMake. `build.sh addon` builds only the add-on
# (what `npm install` needs); without an argument everything is built.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Configure on first use, and again whenever the caller passes settings.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ -n "${CMAKE_ARGS:-}" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-} >/dev/null
fi
target=""
[ "${1:-}" = addon ] && target="--target morvane_node"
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
