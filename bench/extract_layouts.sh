#!/usr/bin/env bash
# Times extraction against Info-ZIP `unzip -q -o` on the two benchmark archives (2,000 files,
# 200 MB; see make_bench_archive.sh), side by side in one hyperfine run per archive:
#   helper:  Mosswick --install-helper --mode install (the elevated path: the archive is taken
#            into the plugin folder, verified against its SHA-256, staged and swapped in);
#   extract: mosswick-bench extract (the in-process path, ZipExtractor);
#   unzip:   unzip -q -o into a folder beside them.
# It prints each median, the ratios to unzip and each program's peak memory.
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
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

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
  rm -rf "$extensions" "$work/out-extract" "$work/out-unzip"; mkdir -p "$extensions"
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
