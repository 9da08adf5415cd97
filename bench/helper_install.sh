#!/usr/bin/env bash
# Times the installer helper's install mode against `unzip -q -o` on the same archive of about
# 2,000 files and 200 MB (half compressible text, half random bytes, nested folders), side by side
# in one run, and prints both medians, their ratio and each one's peak memory.
# Usage: bench/helper_install.sh [path/to/Mosswick]   (default: the release preset's build in build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-/tmp/mosswick-bench-helper}
mosswick=${1:-}

for tool in hyperfine unzip zip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install hyperfine unzip zip time python3" >&2; exit 1; }
done

if [[ -z $mosswick ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target Mosswick >/dev/null)
  mosswick="$root/build/release/host/Mosswick"
fi

mkdir -p "$work"
archive="$work/bench.zip"
"$root/bench/make_bench_archive.sh" "$archive"
size=$(stat -c %s "$archive")
echo "Archive: $archive ($(unzip -Z1 "$archive" | wc -l) entries, $((size / 1048576)) MiB)"

export XDG_STATE_HOME="$work/state"
helper_cmd="$mosswick --install-helper --mode install --zip-path $archive --output-path $work/out-helper"
unzip_cmd="unzip -q -o $archive -d $work/out-unzip"

hyperfine --warmup 1 --runs "${BENCH_RUNS:-7}" --export-json "$work/times.json" \
  --prepare "rm -rf $work/out-helper $work/out-unzip" \
  -n helper "$helper_cmd" -n unzip "$unzip_cmd"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
rm -rf "$work/out-helper" "$work/out-unzip"
helper_peak=$(peak_kib $helper_cmd)
unzip_peak=$(peak_kib $unzip_cmd)

python3 - "$work/times.json" "$helper_peak" "$unzip_peak" "$size" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
helper, unzip = results["helper"]["median"], results["unzip"]["median"]
helper_peak, unzip_peak, size = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
limit = size / 1024 + 64 * 1024
print(f"median helper {helper:.3f} s, unzip {unzip:.3f} s, ratio {helper / unzip:.3f} (goal <= 1.1)")
print(f"peak memory helper {helper_peak / 1024:.1f} MiB, unzip {unzip_peak / 1024:.1f} MiB "
      f"(goal for the helper <= archive + 64 MiB = {limit / 1024:.1f} MiB)")
PY
rm -rf "$work/out-helper" "$work/out-unzip"
