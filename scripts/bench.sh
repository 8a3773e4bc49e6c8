#!/usr/bin/env bash
# Builds the benchmarks optimised, in a Release build folder of their own
# (never the light "Check" build the tests use), runs every bench_* program
# and prints all their ratio lines in one table at the end.
#   scripts/bench.sh                           every benchmark
#   scripts/bench.sh --benchmark_min_time=0.1  arguments go to each program
# BENCH_BUILD_DIR (default build-bench) names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BENCH_BUILD_DIR:-build-bench}
JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTROVIX_BUILD_TESTS=OFF -DTROVIX_BUILD_EXAMPLES=OFF -DTROVIX_BUILD_BENCH=ON >/dev/null
programs=()
for src in bench/bench_*.cpp; do programs+=("$(basename "$src" .cpp)"); done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${programs[@]}"

# The ratio lines the programs print after their runs, as "program<TAB>line":
#   "<what>   <ratio>  (<measure>, lower is better)"     bench/RatioReporter.h
#   "<what>: scheduler <a> us, raw <b> us, ratio <r>"     bench_scheduler
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
for program in "${programs[@]}"; do
  echo "== $program"
  "$BUILD_DIR/bench/$program" "$@" | tee "$outputs/$program.txt"
done
table="$outputs/ratios.tsv"
for program in "${programs[@]}"; do
  grep -E 'lower is better\)$|, ratio [0-9.]+$' "$outputs/$program.txt" | sed "s/^/$program\t/" >>"$table" || true
done

echo
echo "== ratios (lower is better)"
awk -F'\t' '
  BEGIN { printf "%-22s %-48s %7s  %s\n", "program", "what", "ratio", "compared" }
  {
    line = $2
    if (match(line, /[ ]+[0-9.]+  \(.*\)$/)) {
      what = substr(line, 1, RSTART - 1)
      rest = substr(line, RSTART); sub(/^ +/, "", rest)
      ratio = rest; sub(/ .*/, "", ratio)
      measure = rest; sub(/^[0-9.]+  \(/, "", measure); sub(/, lower is better\)$/, "", measure)
    } else if (match(line, /, ratio [0-9.]+$/)) {
      ratio = substr(line, RSTART + 8)
      what = line; sub(/: scheduler .*/, "", what)
      measure = substr(line, length(what) + 3, RSTART - length(what) - 3)
    } else next
    printf "%-22s %-48s %7s  %s\n", $1, what, ratio, measure
  }' "$table"
