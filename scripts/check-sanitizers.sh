#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (no recovery: the first finding fails its binary, leak checks on), then runs
# every fuzz target for a short time on its seeds. One clang build in unity
# batches serves both: everything is compiled once with the sanitizers, the
# libraries the fuzz targets run also with libFuzzer's coverage
# (-fsanitize=fuzzer-no-link); the tests are linked with the sanitizers'
# runtimes as usual, the fuzz targets with libFuzzer's (-fsanitize=fuzzer).
# `.ci/run` calls it before the test command.
# The build folder shares the compiler cache with the other builds.
#   JOBS            parallel compile and test jobs (default: all cores)
#   FUZZ_SECONDS    how long each fuzz target runs (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros

echo "== Test suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets ($ASAN_DIR)"
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Check \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTROVIX_UNITY_BUILD=ON \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTROVIX_BUILD_FUZZERS=ON -DTROVIX_FUZZ_FLAGS=-fsanitize=fuzzer-no-link \
  -DTROVIX_BUILD_BENCH=OFF -DTROVIX_BUILD_EXAMPLES=OFF
cmake --build "$ASAN_DIR" -j "$JOBS"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export scratch
# run_all FUNCTION: runs FUNCTION on each path read from stdin, JOBS at a
# time, then prints what each run said; fails when any of them failed.
run_all() {
  rm -f "$scratch"/*.out "$scratch/failed"
  xargs -P "$JOBS" -I{} bash -c "$1"' "$1" > "$scratch/$(basename "$1").out"' _ {}
  cat "$scratch"/*.out
  [ ! -e "$scratch/failed" ]
}
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every test binary passes whole in one process (the test command checks that
# too), so each runs whole here, JOBS at a time: a process a test would spend
# most of the stage starting sanitized processes. The leak check runs at each
# binary's exit. The installed-kit tests check packaging, not memory: the
# test command runs them.
run_whole() {
  local binary=$1 name
  name=$(basename "$binary")
  if "$binary" --gtest_brief=1 > "$scratch/$name.log" 2>&1; then
    echo "$name: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$scratch/$name.log" | tail -n 1), all passed"
  else
    touch "$scratch/failed"
    echo "$name: FAILED"
    tail -n 80 "$scratch/$name.log"
  fi
}
export -f run_whole
binaries=()
for binary in "$ASAN_DIR"/tests/*Tests; do [ -x "$binary" ] && binaries+=("$binary"); done
[ ${#binaries[@]} -gt 0 ] || { echo "check-sanitizers: no test binary in $ASAN_DIR/tests" >&2; exit 1; }
printf '%s\n' "${binaries[@]}" | run_all run_whole || {
  echo "check-sanitizers: a test binary failed under AddressSanitizer and UndefinedBehaviorSanitizer"
  exit 1
}

echo "== Fuzz targets ($ASAN_DIR/fuzz), ${FUZZ_SECONDS}s each on fuzz/seeds"
# libFuzzer reports and keeps a finding itself, with its own leak check.
unset ASAN_OPTIONS UBSAN_OPTIONS
# Each target on one core. New inputs go to the scratch corpus; the seeds
# stay as committed.
fuzz_one() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$scratch/$name"
  if "$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/seeds/$name" > "$scratch/$name.log" 2>&1; then
    echo "$name: $(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$scratch/$name.log") runs, no finding"
  else
    touch "$scratch/failed"
    echo "$name: FINDING"
    tail -n 60 "$scratch/$name.log"
  fi
}
export -f fuzz_one
export FUZZ_SECONDS
printf '%s\n' "$ASAN_DIR"/fuzz/fuzz_* | run_all fuzz_one
