#!/bin/sh
# Side by side: the UI-thread cost of showing a 10,000-item catalogue (`bench_home lists`) for two
# builds of bench_home, alternated RUNS times against one devservice, with the median of each.
# Usage: bench/home/compare_lists.sh BENCH_A BENCH_B [RUNS]   (RUNS defaults to 7)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
a=$1 b=$2 runs=${3:-7}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp) costs=$(mktemp)
node "$root/devservice/server.js" --port 0 >"$out" &
service=$!
trap 'kill $service 2>/dev/null; rm -f "$out" "$costs"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$out")
export MOSSWICK_WEB_BASE=$base MOSSWICK_API_BASE=$base MOSSWICK_IMAGE_BASE=$base
post() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "$base$1"; }
post /__control/catalogue/generate '{"count":10000}' >/dev/null
token=$(post /__control/tokens '{"email":"ann@example.com"}' | sed -n 's/.*"accessToken":"\([^"]*\)".*/\1/p')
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
