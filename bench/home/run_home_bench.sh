#!/bin/sh
# Home screen benchmark: starts devservice with a catalogue of 10,000 items and runs bench_home.
# Usage: bench/home/run_home_bench.sh [build dir]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bench/home/bench_home
[ -x "$bench" ] || { echo "build bench_home first (ninja -C $build bench_home)"; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

. "$root/bench/home/catalogue_service.sh"
links=$(curl -s -H "Authorization: Bearer $token" "$base/plugins-and-packs?type=Premiere%20Pro" |
  grep -o '"linkDownload":"[^"]*"' | head -3 | sed 's/"linkDownload":"//; s/"$//')

echo "== lists (10,000 items)"
"$bench" lists "$base" "$token"
echo "== UI-thread stall"
# shellcheck disable=SC2086
"$bench" stall "$base" $links
echo "== resident memory"
"$bench" rss-empty
"$bench" rss
