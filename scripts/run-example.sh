#!/usr/bin/env bash
# Installs what is needed, builds the example host app and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Tests and the example build light: -O1, no debug information (the build must
# stay quick on two cores). Set BUILD_TYPE to build otherwise.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Check}"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target example_host_app
# Arguments go to the example: "bridge" runs its bridge mode alone.
"$BUILD_DIR/examples/example_host_app" "$@"
