#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (no recovery: the first finding fails the test), then builds every fuzz target
# with clang and runs each for a short time on its seeds. `.ci/run` calls it
# before the test command. Each build has a folder of its own and shares the
# compiler cache with the others.
#   JOBS            parallel compile and test jobs (default: all cores)
#   FUZZ_SECONDS    how long each fuzz target runs (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# The test executables use precompiled headers; ccache caches those compiles
# only when told that the header's macros and time stamps may be ignored.
export CCACHE_SLOPPINESS=pch_defines,time_macros

echo "== Test suite under AddressSanitizer and UndefinedBehaviorSanitizer ($ASAN_DIR)"
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Check -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTROVIX_BUILD_BENCH=OFF -DTROVIX_BUILD_EXAMPLES=OFF
cmake --build "$ASAN_DIR" -j "$JOBS"
(
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The installed-kit tests check packaging, not memory: the normal run has them.
  cd "$ASAN_DIR" && ctest --output-on-failure -j "$JOBS" -E "^InstalledKit\\."
)

echo "== Fuzz targets ($FUZZ_DIR), ${FUZZ_SECONDS}s each on fuzz/seeds"
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Check -DTROVIX_BUILD_FUZZERS=ON \
  -DTROVIX_BUILD_TESTS=OFF -DTROVIX_BUILD_BENCH=OFF -DTROVIX_BUILD_EXAMPLES=OFF
cmake --build "$FUZZ_DIR" -j "$JOBS" --target fuzzers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for target in "$FUZZ_DIR"/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$scratch/$name"
  # New inputs go to the scratch corpus; the seeds stay as committed.
  if "$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/seeds/$name" > "$scratch/$name.log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$scratch/$name.log")
    echo "$name: ${runs:-?} runs, no finding"
  else
    echo "$name: FINDING"
    tail -n 60 "$scratch/$name.log"
    failed=1
  fi
done
exit "$failed"
