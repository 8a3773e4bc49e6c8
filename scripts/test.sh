#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros
# Tests and the example build light: -O1, no debug information (the build must
# stay quick on two cores). Set BUILD_TYPE to build otherwise. No precompiled
# headers here: they hold the checkout's path, so a fresh clone would miss the
# compiler cache for every test file.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Check}" \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
