#!/usr/bin/env bash
# Start-up time (process start to the first frame) and resident memory of Mosswick's window,
# side by side with an empty Qt Quick window, both under one Xvfb in the same run.
#
# Usage: bench/ui/measure_startup.sh [build folder] [runs] [login|bare|plain]
#   build folder: a Release build without sanitizers (default build/release, the release preset), e.g.
#     cmake --preset release
#     ninja -C build/release Mosswick mosswick_bench_empty_window mosswick_bench_themed_window
#   login (default): the application, which starts on the login screen (no stored token);
#   bare: the bare themed window (fonts, theme, frameless window, title bar, border and the
#     notification layer, no screen inside);
#   plain: plain_login_screen.qml in the empty window's program, the login screen's look without
#     any of the application's code: what the renderer alone needs to draw such a screen.
# The first frame is the first frame actually drawn: the first "frame rendered" line of Qt's
# render-loop timing log that was not a skipped frame. (Qt 6.4 logs a frame for a window that is
# not exposed yet as "window not ready, skipping render" and then "frame rendered" in 0 ms, some
# 25 ms before anything is drawn; counting it would read the empty window early.) The memory is
# VmRSS one second after it. Each program runs with a fresh, empty home so no state carries over.
set -euo pipefail

build=${1:-build/release}
runs=${2:-7}
empty="$build/bench/ui/mosswick_bench_empty_window"
app_arguments=()
case ${3:-login} in
  login) app="$build/host/Mosswick"; label="Mosswick login screen" ;;
  bare) app="$build/bench/ui/mosswick_bench_themed_window"; label="Mosswick bare themed window" ;;
  plain)
    app=$empty; label="plain QML login look"
    app_arguments=("$(cd "$(dirname "$0")" && pwd)/plain_login_screen.qml") ;;
  *) echo "unknown kind ${3} (login, bare or plain)" >&2; exit 2 ;;
esac
for program in "$app" "$empty"; do
  [[ -x $program ]] || { echo "missing $program (build it first, see the header)" >&2; exit 2; }
done

display=:$((90 + RANDOM % 9))
# -noreset: a program started while the server resets after the previous one left cannot connect.
Xvfb "$display" -noreset -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

# The first "frame rendered" timing line whose frame was not skipped.
first_drawn_frame() {
  awk 'tolower($0) ~ /skipping render/ { skipped = 1; next }
       tolower($0) ~ /^qt\.scenegraph\.time\.renderloop .*frame rendered/ {
         if (skipped) { skipped = 0; next }
         print; exit
       }' "$1"
}

# measure PROGRAM [ARGUMENTS...] -> prints "milliseconds kibibytes"
measure() {
  local log="$work/log" home="$work/home"
  rm -rf "$home" && mkdir -p "$home"
  local start
  start=$(date +%s%3N)
  mkdir -p "$home/run" && chmod 700 "$home/run"
  DISPLAY=$display HOME=$home XDG_STATE_HOME=$home/state XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true;qt.scenegraph.renderloop=true" \
    QT_MESSAGE_PATTERN="%{category} %{time yyyy-MM-dd HH:mm:ss.zzz} %{message}" \
    "$@" >"$log" 2>&1 &
  local pid=$!
  local frame=""
  for _ in $(seq 1 400); do
    frame=$(first_drawn_frame "$log")
    [[ -n $frame ]] && break
    sleep 0.025
  done
  sleep 1
  local rss
  rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  [[ -n $frame ]] || { echo "no frame from $1" >&2; cat "$log" >&2; exit 1; }
  local stamp
  stamp=$(awk '{print $2" "$3}' <<<"$frame")
  local first
  first=$(date -d "$stamp" +%s%3N)
  echo "$((first - start)) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$work/app" && : >"$work/empty"
for _ in $(seq 1 "$runs"); do
  # Interleaved, so both see the same machine load.
  measure "$empty" >>"$work/empty"
  measure "$app" "${app_arguments[@]}" >>"$work/app"
done

app_ms=$(cut -d' ' -f1 "$work/app" | median)
app_kb=$(cut -d' ' -f2 "$work/app" | median)
empty_ms=$(cut -d' ' -f1 "$work/empty" | median)
empty_kb=$(cut -d' ' -f2 "$work/empty" | median)
printf '%-28s %12s %14s\n' "median of $runs runs" "first frame" "resident"
printf '%-28s %10s ms %11s KiB\n' "empty Qt Quick window" "$empty_ms" "$empty_kb"
printf '%-28s %10s ms %11s KiB\n' "$label" "$app_ms" "$app_kb"
awk -v a="$app_ms" -v e="$empty_ms" -v ak="$app_kb" -v ek="$empty_kb" \
  'BEGIN { printf "%-28s %10.2f x  %11.2f x   (goal: at most 1.25 x in time)\n", "ratio", a / e, ak / ek }'
