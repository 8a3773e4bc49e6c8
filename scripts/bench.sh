#!/usr/bin/env bash
# Builds the benchmarks optimised, in a Release build folder of their own
# (never the light "Check" build the tests use), runs every bench_* program
# and prints all their row lines in one table at the end, each with its goal
# and marked where it misses it.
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

# The row lines the programs print after their runs, as "program<TAB>line":
#   "<what>   <figure>  (<measure>[, goal <= <g>], lower is better)"   bench/RatioReporter.h
#   "<what>   <figure>  (<measure>, goal >= <g>, higher is better)"    bench/RatioReporter.h
#   "<what> <figure> (goal >= <g>)..."                                  a rate with its goal
#   "<what>: scheduler <a> us, raw <b> us, ratio <r>"                  bench_scheduler
# A goal may also sit in <what> as "(goal <= <g>)".
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
# A program that fails is named at the end; the others still run and the
# table still prints.
failed=()
for program in "${programs[@]}"; do
  echo "== $program"
  "$BUILD_DIR/bench/$program" "$@" | tee "$outputs/$program.txt" || failed+=("$program")
done
table="$outputs/ratios.tsv"
: >"$table"
for program in "${programs[@]}"; do
  grep -E '(lower|higher) is better\)$|, ratio [0-9.]+$|[0-9.]+ +\(goal [<>]= [0-9.]+\)' "$outputs/$program.txt" |
    sed -e $'s/\x1b\\[[0-9;]*m//g' -e "s/^/$program\t/" >>"$table" || true
done

echo
echo "== rows (the figure against its goal; MISS where it misses)"
awk -F'\t' '
  function trim(s) { gsub(/^ +| +$/, "", s); gsub(/  +/, " ", s); return s }
  BEGIN { printf "%-22s %-52s %8s  %-9s %-4s  %s\n", "program", "what", "figure", "goal", "", "measure"; misses = 0 }
  {
    line = $2
    goal = ""
    if (match(line, /goal [<>]= [0-9.eE+-]+/)) goal = substr(line, RSTART + 5, RLENGTH - 5)
    if (match(line, /[ ]+[0-9.]+  \(.*(lower|higher) is better\)$/)) {
      what = substr(line, 1, RSTART - 1)
      rest = substr(line, RSTART); sub(/^ +/, "", rest)
      figure = rest; sub(/ .*/, "", figure)
      measure = rest; sub(/^[0-9.]+  \(/, "", measure); sub(/, (lower|higher) is better\)$/, "", measure)
      sub(/, goal [<>]= [0-9.eE+-]+/, "", measure)
    } else if (match(line, /, ratio [0-9.]+$/)) {
      figure = substr(line, RSTART + 8)
      what = line; sub(/: scheduler .*/, "", what)
      measure = substr(line, length(what) + 3, RSTART - length(what) - 3)
    } else if (match(line, /[0-9.]+ +\(goal [<>]= [0-9.eE+-]+\)/)) {
      what = substr(line, 1, RSTART - 1)
      figure = substr(line, RSTART); sub(/ .*/, "", figure)
      measure = trim(substr(line, RSTART + RLENGTH))
    } else next
    sub(/ *\(goal [<>]= [0-9.eE+-]+\)/, "", what)
    mark = ""
    if (goal != "") {
      bound = goal; sub(/^[<>]= /, "", bound)
      if ((goal ~ /^<=/ && figure + 0 > bound + 0) || (goal ~ /^>=/ && figure + 0 < bound + 0)) { mark = "MISS"; ++misses }
      else mark = "ok"
    }
    printf "%-22s %-52s %8s  %-9s %-4s  %s\n", $1, trim(what), figure, goal == "" ? "-" : goal, mark, measure
  }
  END { printf "\n%d row(s) miss their goal\n", misses }' "$table"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
