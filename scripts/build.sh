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
if [ "${1:-}" = addon ]; then
  cmake --build "$BUILD_DIR" --target morvane_node -j "$JOBS"
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
