#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# The test executables use precompiled headers; ccache caches those compiles
# only when told that the header's macros and time stamps may be ignored.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# Tests and the example build light: -O1, no debug information (the build must
# stay quick on two cores). Set BUILD_TYPE to build otherwise.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Check}"
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
