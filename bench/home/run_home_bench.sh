#!/bin/sh
# Home screen benchmark: starts devservice with a catalogue of 10,000 items and runs bench_home.
# Usage: bench/home/run_home_bench.sh [build dir]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bench/home/bench_home
[ -x "$bench" ] || { echo "build bench_home first (ninja -C $build bench_home)"; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

[ -d "$root/devservice/node_modules/socket.io" ] || (cd "$root/devservice" && npm ci --silent)
out=$(mktemp)
node "$root/devservice/server.js" --port 0 >"$out" &
service=$!
trap 'kill $service 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$out")
export MOSSWICK_WEB_BASE=$base MOSSWICK_API_BASE=$base MOSSWICK_IMAGE_BASE=$base

post() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "$base$1"; }
post /__control/catalogue/generate '{"count":10000}' >/dev/null
token=$(post /__control/tokens '{"email":"ann@example.com"}' | sed -n 's/.*"accessToken":"\([^"]*\)".*/\1/p')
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
