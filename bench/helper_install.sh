#!/usr/bin/env bash
# Times the installer helper's install mode against `unzip -q -o` on the same archive of about
# 2,000 files and 200 MB (half compressible text, half random bytes), side by side in one run per
# folder layout (see make_bench_archive.sh): "nested" folders, and "spread", where consecutive
# entries go to different ones of 40 x 7 folders. Prints both medians, their ratio and each one's
# peak memory (the median of PEAK_RUNS starts, default 5).
# The helper installs only into the plugin folder of its configuration, found from ProgramFiles,
# and takes the archive with its SHA-256, as the application starts it.
# Usage: bench/helper_install.sh [path/to/Mosswick]   (default: the release preset's build in build/release)
# BENCH_RUNS sets hyperfine's runs (default 7); BENCH_LAYOUTS the layouts (default "nested spread").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-/tmp/mosswick-bench-helper}
mosswick=${1:-}

for tool in hyperfine unzip zip sha256sum /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install hyperfine unzip zip coreutils time python3" >&2; exit 1; }
done

if [[ -z $mosswick ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target Mosswick >/dev/null)
  mosswick="$root/build/release/host/Mosswick"
fi

mkdir -p "$work"
export ProgramFiles="$work/pf" XDG_STATE_HOME="$work/state" MOSSWICK_HELPER_LOG_DIR="$work/state/helper-log"
extensions="$ProgramFiles/Common Files/Adobe/CEP/extensions"
peak_runs=${PEAK_RUNS:-5}
peak_kib() {
  local i samples=()
  for ((i = 0; i < peak_runs; i++)); do
    rm -rf "$extensions" "$work/out-unzip"; mkdir -p "$extensions"
    samples+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (peak_runs + 1) / 2 ))p"
}

for layout in ${BENCH_LAYOUTS:-nested spread}; do
  archive="$work/$layout.zip"
  "$root/bench/make_bench_archive.sh" "$archive" "$layout"
  size=$(stat -c %s "$archive")
  digest=$(sha256sum "$archive" | cut -d' ' -f1)
  echo "Archive: $archive ($layout, $(unzip -Z1 "$archive" | wc -l) entries, $((size / 1048576)) MiB)"
  helper=("$mosswick" --install-helper --mode install --zip-path "$archive" --output-path "$extensions" --sha256 "$digest")
  unzip=(unzip -q -o "$archive" -d "$work/out-unzip")
  hyperfine --warmup 1 --runs "${BENCH_RUNS:-7}" --export-json "$work/$layout.json" \
    --prepare "rm -rf '$extensions' '$work/out-unzip'; mkdir -p '$extensions'" \
    -n helper "$(printf '%q ' "${helper[@]}")" -n unzip "$(printf '%q ' "${unzip[@]}")" >/dev/null
  helper_peak=$(peak_kib "${helper[@]}")
  unzip_peak=$(peak_kib "${unzip[@]}")
  rm -rf "$extensions" "$work/out-unzip"
  python3 - "$work/$layout.json" "$helper_peak" "$unzip_peak" "$layout" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
helper, unzip = results["helper"]["median"], results["unzip"]["median"]
helper_peak, unzip_peak, layout = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
print(f"{layout}: median helper {helper:.3f} s, unzip {unzip:.3f} s, ratio {helper / unzip:.2f} (goal <= 0.6); "
      f"peak memory helper {helper_peak / 1024:.1f} MiB (goal <= 32), unzip {unzip_peak / 1024:.1f} MiB")
PY
done
