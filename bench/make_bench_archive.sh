#!/usr/bin/env bash
# Makes the extraction benchmarks' archive at $1 unless it is there: 2,000 files and 200 MB of
# content (half compressible text, half random bytes, seed 42) in nested folders.
set -euo pipefail
archive=$1
[[ -f $archive ]] && exit 0
echo "Generating $archive ..."
tree="$(dirname "$archive")/tree"
mkdir -p "$(dirname "$archive")"
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(42)
words = b"plugin pack render frame timeline effect colour grade audio title transition mask ".split()
files, total = 2000, 200 * 1024 * 1024
per_file = total // files
for i in range(files):
    folder = os.path.join(root, f"group{i % 20:02d}", f"set{i % 7}", *(["deep"] * (i % 3)))
    os.makedirs(folder, exist_ok=True)
    if i % 2 == 0:
        data = b" ".join(rng.choice(words) for _ in range(per_file // 6))[:per_file]
    else:
        data = rng.randbytes(per_file)
    with open(os.path.join(folder, f"file{i:04d}.bin"), "wb") as out:
        out.write(data)
PY
(cd "$tree" && zip -q -r "$archive" .)
rm -rf "$tree"
