#!/usr/bin/env bash
# Times extraction against Info-ZIP `unzip -q -o` on the two benchmark archives (2,000 files,
# 200 MB; see make_bench_archive.sh), side by side in one hyperfine run per archive:
#   helper:  Mosswick --install-helper --mode install (the elevated path: the archive is taken
#            into the plugin folder, verified against its SHA-256, staged and swapped in);
#   extract: mosswick-bench extract (the in-process path, ZipExtractor);
#   unzip:   unzip -q -o into a folder beside them.
# It prints each median, the ratios to unzip and each program's peak memory (the median of
# PEAK_RUNS starts, default 5).
# With BENCH_WINE=1 it also times the Windows build of the helper (scripts/windows-helper.sh) under
# Wine on the spread archive, beside an empty Wine start: Wine's own start and file system cost
# more than the helper's work, so read that row against the empty start, not against unzip.
# Usage: bench/extract_layouts.sh [build folder]   (default build/release, the release preset:
#   cmake --preset release && cmake --build build/release --target Mosswick mosswick-bench)
# BENCH_RUNS sets hyperfine's runs (default 7); BENCH_WORK the folder (default /tmp/mosswick-bench-layouts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
work=${BENCH_WORK:-/tmp/mosswick-bench-layouts}
runs=${BENCH_RUNS:-7}
mosswick="$build/host/Mosswick"
bench="$build/bench/engine/mosswick-bench"
for program in "$mosswick" "$bench"; do
  [[ -x $program ]] || { echo "missing $program (build it first, see the header)" >&2; exit 2; }
done
for tool in hyperfine unzip zip sha256sum /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install hyperfine unzip zip coreutils time python3" >&2; exit 1; }
done

mkdir -p "$work"
# The helper writes only into the plugin folder of its configuration, found from ProgramFiles.
export ProgramFiles="$work/pf"
extensions="$ProgramFiles/Common Files/Adobe/CEP/extensions"
export XDG_STATE_HOME="$work/state" MOSSWICK_HELPER_LOG_DIR="$work/state/helper-log"
# Peak resident memory in KiB, the median of PEAK_RUNS starts (one start varies by a few hundred KiB).
peak_runs=${PEAK_RUNS:-5}
peak_kib() {
  local i samples=()
  for ((i = 0; i < peak_runs; i++)); do
    rm -rf "$extensions" "$work/out-extract" "$work/out-unzip"; mkdir -p "$extensions"
    samples+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (peak_runs + 1) / 2 ))p"
}

for layout in nested spread; do
  archive="$work/$layout.zip"
  "$root/bench/make_bench_archive.sh" "$archive" "$layout"
  digest=$(sha256sum "$archive" | cut -d' ' -f1)
  helper=("$mosswick" --install-helper --mode install --zip-path "$archive" --output-path "$extensions" --sha256 "$digest")
  extract=("$bench" extract "$archive" "$work/out-extract")
  unzip=(unzip -q -o "$archive" -d "$work/out-unzip")
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/$layout.json" \
    --prepare "rm -rf '$extensions' '$work/out-extract' '$work/out-unzip'; mkdir -p '$extensions'" \
    -n helper "$(printf '%q ' "${helper[@]}")" -n extract "$(printf '%q ' "${extract[@]}")" \
    -n unzip "$(printf '%q ' "${unzip[@]}")" >/dev/null
  helper_peak=$(peak_kib "${helper[@]}")
  extract_peak=$(peak_kib "${extract[@]}")
  unzip_peak=$(peak_kib "${unzip[@]}")
  rm -rf "$extensions" "$work/out-extract" "$work/out-unzip"
  python3 - "$work/$layout.json" "$layout" "$helper_peak" "$extract_peak" "$unzip_peak" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
layout, peaks = sys.argv[2], [int(v) / 1024 for v in sys.argv[3:6]]
helper, extract, unzip = results["helper"], results["extract"], results["unzip"]
print(f"{layout}: median helper {helper:.3f} s, extract {extract:.3f} s, unzip {unzip:.3f} s; "
      f"helper/unzip {helper / unzip:.2f}, extract/unzip {extract / unzip:.2f}; "
      f"peak memory helper {peaks[0]:.1f} MiB, extract {peaks[1]:.1f} MiB, unzip {peaks[2]:.1f} MiB")
PY
done

if [[ ${BENCH_WINE:-0} == 1 ]]; then
  windows_helper=$root/build/windows-helper/Mosswick.exe
  [[ -x $windows_helper || -f $windows_helper ]] || { echo "missing $windows_helper (scripts/windows-helper.sh)" >&2; exit 2; }
  prefix=$work/wineprefix
  bash "$root/tests/win32/run_under_wine.sh" setup "$prefix"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  archive="$work/spread.zip"
  "$root/bench/make_bench_archive.sh" "$archive" spread
  digest=$(sha256sum "$archive" | cut -d' ' -f1)
  target="$prefix/drive_c/Program Files/Common Files/Adobe/CEP/extensions"
  windows_archive="Z:$(printf '%s' "$archive" | tr / '\\')"
  wine_helper=(wine "$windows_helper" --install-helper --mode install --zip-path "$windows_archive"
               --output-path 'C:\Program Files\Common Files\Adobe\CEP\extensions' --sha256 "$digest")
  # A persistent server, as on a desktop where Wine is already running.
  wineserver -p
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/wine.json" \
    --prepare "rm -rf '$target' '$work/out-unzip'; mkdir -p '$target'" \
    -n wine-helper "$(printf '%q ' "${wine_helper[@]}")" -n wine-empty "wine cmd /c exit" \
    -n unzip "unzip -q -o $(printf '%q' "$archive") -d $(printf '%q' "$work/out-unzip")" >/dev/null
  wineserver -k || true
  rm -rf "$target" "$work/out-unzip"
  python3 - "$work/wine.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
helper, empty, unzip = results["wine-helper"], results["wine-empty"], results["unzip"]
print(f"spread under Wine: median helper {helper:.3f} s, empty Wine start {empty:.3f} s, unzip {unzip:.3f} s; "
      f"helper/unzip {helper / unzip:.2f}, (helper - empty start)/unzip {(helper - empty) / unzip:.2f}")
PY
fi
