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
# Tests and the example build light: no optimisation, no debug information,
# the sources in unity batches (cmake/Unity.cmake), so that the build stays
# quick on two cores. Set BUILD_TYPE to build otherwise, UNITY=OFF for one unit
# a file. No precompiled headers here: they hold the checkout's path, so a
# fresh clone would miss the compiler cache for every test file.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Check}" \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTROVIX_UNITY_BUILD="${UNITY:-ON}"
cmake --build "$BUILD_DIR" -j "$JOBS"
# ctest runs each test in a process of its own, which hides a test that leans
# on what an earlier one left behind. The test binaries that pass whole
# therefore also run whole in one process, in order and then shuffled with a
# fixed seed (SHUFFLE_SEED picks another; the seed is printed so that a
# failing order can be replayed with the same flags). Only failures and the
# totals are printed; ctest still runs, and its summary closes the log.
SHUFFLE_SEED=${SHUFFLE_SEED:-7411}
WHOLE_BINARIES=${WHOLE_BINARIES:-"MobrelTests PlatformTests TrovixTests KindraTests BridgeRoadTests EndToEndTests"}
whole_failed=0
echo "== README.md and docs/ name only what exists"
bash scripts/check-docs.sh || whole_failed=1
for binary in $WHOLE_BINARIES; do
  echo "== $binary whole in one process"
  "$BUILD_DIR/tests/$binary" --gtest_brief=1 || whole_failed=1
  echo "== $binary whole in one process, shuffled: --gtest_shuffle --gtest_random_seed=$SHUFFLE_SEED"
  "$BUILD_DIR/tests/$binary" --gtest_shuffle --gtest_random_seed="$SHUFFLE_SEED" --gtest_brief=1 || whole_failed=1
done
cd "$BUILD_DIR"
ctest_status=0
ctest --output-on-failure -j "$JOBS" "$@" || ctest_status=$?
if [ "$whole_failed" -ne 0 ]; then
  echo "The documents' check or a test binary run whole in one process failed (see the runs before ctest)"
  exit 1
fi
exit "$ctest_status"
