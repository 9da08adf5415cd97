#!/bin/sh
# Side by side: the UI-thread cost of showing a 10,000-item catalogue (`bench_home lists`) for two
# builds of bench_home, alternated RUNS times against one devservice, with the median of each.
# Usage: bench/home/compare_lists.sh BENCH_A BENCH_B [RUNS]   (RUNS defaults to 7)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
a=$1 b=$2 runs=${3:-7}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
costs=$(mktemp)
. "$root/bench/home/catalogue_service.sh"
trap 'kill $service 2>/dev/null; rm -f "$service_out" "$costs"' EXIT
for _ in $(seq "$runs"); do
  for which in A B; do
    [ $which = A ] && bench=$a || bench=$b
    cost=$("$bench" lists "$base" "$token" 2>/dev/null | sed -n 's/^UI-thread cost:.* = \([0-9.]*\) ms.*/\1/p')
    echo "$which $cost" >>"$costs"
  done
done
for which in A B; do
  printf '%s: median %s ms (runs: %s)\n' "$which" \
    "$(awk -v w=$which '$1 == w {print $2}' "$costs" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}')" \
    "$(awk -v w=$which '$1 == w {printf "%s ", $2}' "$costs")"
done
