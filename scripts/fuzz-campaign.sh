#!/usr/bin/env bash
# Runs fuzz targets for a given time or run count, several at once, and
# prints one table: target, runs, coverage (libFuzzer's final "cov:"),
# findings (crash, leak, timeout and out-of-memory inputs written).
# Builds the targets first, with the same configure as
# scripts/check-sanitizers.sh, so it works from a clean checkout.
#
#   scripts/fuzz-campaign.sh [-t SECONDS] [-r RUNS] [-j JOBS] [TARGET...]
#     -t SECONDS  time per target (default 300 when -r is not given)
#     -r RUNS     runs per target (with -t too: whichever comes first)
#     -j JOBS     targets at once (default 4)
#     TARGET      fuzz_* names (default: every target built)
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_OUT        where each target's new inputs, findings and log go
#                   (default $FUZZ_BUILD_DIR/campaign); fuzz/seeds stays as committed.
# Exits 1 when any target has a finding; the inputs are in $FUZZ_OUT/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=""
runs=""
jobs=4
while getopts "t:r:j:h" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ -z "$seconds" && -z "$runs" ]]; then seconds=300; fi

FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
OUT=${FUZZ_OUT:-$FUZZ_DIR/campaign}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros

if ! command -v clang++ > /dev/null; then bash scripts/install-deps.sh; fi
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Check -DTROVIX_BUILD_FUZZERS=ON \
  -DTROVIX_BUILD_TESTS=OFF -DTROVIX_BUILD_BENCH=OFF -DTROVIX_BUILD_EXAMPLES=OFF > /dev/null
cmake --build "$FUZZ_DIR" -j "$(nproc)" --target fuzzers > /dev/null

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for t in "$FUZZ_DIR"/fuzz/fuzz_*; do targets+=("$(basename "$t")"); done
fi

limits=()
[[ -n "$seconds" ]] && limits+=("-max_total_time=$seconds")
[[ -n "$runs" ]] && limits+=("-runs=$runs")

run_one() {
  local name=$1 dir="$OUT/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  local seeds=()
  [[ -d "fuzz/seeds/$name" ]] && seeds=("fuzz/seeds/$name")
  "$FUZZ_DIR/fuzz/$name" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "${seeds[@]}" > "$dir/log" 2>&1 || true
}

echo "Fuzz campaign: ${#targets[@]} targets, ${seconds:+${seconds}s }${runs:+$runs runs }each, $jobs at once ($OUT)"
active=0
for name in "${targets[@]}"; do
  if [[ ! -x "$FUZZ_DIR/fuzz/$name" ]]; then echo "no such target: $name" >&2; exit 2; fi
  run_one "$name" &
  active=$((active + 1))
  if ((active >= jobs)); then
    wait -n
    active=$((active - 1))
  fi
done
wait

failed=0
printf '%-26s %12s %8s %9s\n' target runs cov findings
for name in "${targets[@]}"; do
  log="$OUT/$name/log"
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  [[ -z "$done_runs" ]] && done_runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -n 1 | awk '{print $2}')
  findings=$(find "$OUT/$name/findings" -type f | wc -l)
  printf '%-26s %12s %8s %9s\n' "$name" "${done_runs:-?}" "${cov:-?}" "$findings"
  if ((findings > 0)); then failed=1; fi
done
if ((failed)); then
  echo "Findings (inputs and logs in $OUT/<target>/):"
  for name in "${targets[@]}"; do
    for f in "$OUT/$name"/findings/*; do [[ -e "$f" ]] && echo "  $name: $f"; done
  done
fi
exit "$failed"
