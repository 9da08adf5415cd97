#!/usr/bin/env bash
# Makes the extraction benchmarks' archive at $1 unless it is there: 2,000 files and 200 MB of
# content (half compressible text, half random bytes, seed 42).
# Usage: make_bench_archive.sh PATH [nested|spread]
#   nested (default): group{i % 20}/set{i % 7}/ with up to two "deep" folders below;
#   spread: dir{i % 40}/sub{i % 7}/, so that consecutive entries go to different ones of 280
#     folders (what defeats a cache of only the last folder opened).
set -euo pipefail
archive=$1
layout=${2:-nested}
case $layout in nested|spread) ;; *) echo "unknown layout $layout (nested or spread)" >&2; exit 2 ;; esac
[[ -f $archive ]] && exit 0
echo "Generating $archive ..."
tree="$(dirname "$archive")/tree"
mkdir -p "$(dirname "$archive")"
rm -rf "$tree"
python3 - "$tree" "$layout" <<'PY'
import os, random, sys
root, layout = sys.argv[1], sys.argv[2]
os.makedirs(root)
rng = random.Random(42)
words = b"plugin pack render frame timeline effect colour grade audio title transition mask ".split()
files, total = 2000, 200 * 1024 * 1024
per_file = total // files
order = open(root + ".order", "w")
for i in range(files):
    if layout == "spread":
        folder = os.path.join(root, f"dir{i % 40}", f"sub{i % 7}")
    else:
        folder = os.path.join(root, f"group{i % 20:02d}", f"set{i % 7}", *(["deep"] * (i % 3)))
    os.makedirs(folder, exist_ok=True)
    if i % 2 == 0:
        data = b" ".join(rng.choice(words) for _ in range(per_file // 6))[:per_file]
    else:
        data = rng.randbytes(per_file)
    path = os.path.join(folder, f"file{i:04d}.bin")
    with open(path, "wb") as out:
        out.write(data)
    order.write(os.path.relpath(path, root) + "\n")
PY
if [[ $layout == spread ]]; then
  # The entries in the order they were made: each next to a different folder.
  (cd "$tree" && zip -q "$archive" -@ <"$tree.order")
else
  (cd "$tree" && zip -q -r "$archive" .)
fi
rm -rf "$tree" "$tree.order"
