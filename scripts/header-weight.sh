#!/usr/bin/env bash
# Prints how many lines each header of the libraries preprocesses to on its
# own (g++ -E, C++20), heaviest first: what every file that includes it reads.
#   header-weight.sh [N]     the N heaviest (default 30), then the total
#   HEADERS="a.h b.h" ...    only these headers
set -euo pipefail
cd "$(dirname "$0")/.."
most=${1:-30}
JOBS=${JOBS:-$(nproc)}
if [ -z "${HEADERS:-}" ]; then
  HEADERS=$(git ls-files '*.h' | grep -v -e '^tests/' -e '^fuzz/' -e '^bench/' -e '^examples/')
fi
# shellcheck disable=SC2086 # a list of paths
printf '%s\n' $HEADERS | xargs -P "$JOBS" -I{} sh -c \
  'printf "%7d %s\n" "$(g++ -std=c++20 -I. -E -x c++ "$1" 2>/dev/null | wc -l)" "$1"' _ {} \
  | sort -rn > "${TMPDIR:-/tmp}/header-weight.$$"
head -n "$most" "${TMPDIR:-/tmp}/header-weight.$$"
awk '{s += $1; n++; if ($1 > 30000) big++} END {printf "%d headers, %d lines in all, %d over 30,000\n", n, s, big}' \
  "${TMPDIR:-/tmp}/header-weight.$$"
rm -f "${TMPDIR:-/tmp}/header-weight.$$"
