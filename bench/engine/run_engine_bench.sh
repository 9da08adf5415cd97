#!/usr/bin/env bash
# Times the installation engine against what a user would otherwise use, side by side in one run:
#   1. mosswick-bench download (DownloadService up to the temporary file) against `curl -s -o` on a
#      1 GiB file served on loopback (goal: ratio <= 1.15), and the download's peak memory for
#      100 MiB and 1 GiB (goal: <= 64 MiB whatever the size);
#   2. mosswick-bench install (a pack's whole install: download, digest check, staged extraction
#      and swap) against `curl -s -o` followed by `unzip -q -o` on a 1 GiB stored archive (goal:
#      ratio <= 0.35), and the install's peak memory (goal: <= 64 MiB, staging included);
#   3. mosswick-bench extract (in-process ZipExtractor) against `unzip -q -o` on the benchmark
#      benchmark archives of make_bench_archive.sh (2,000 files, 200 MB), nested and spread over
#      40 x 7 folders (goal: ratio <= 0.5 for both);
#   4. the longest gap between 10 ms timer ticks on the main thread during that 200 MB in-process
#      extraction (goal: < 50 ms).
# Usage: bench/engine/run_engine_bench.sh [path/to/mosswick-bench]  (default: the release preset's
# build, build/release). BENCH_RUNS sets hyperfine's runs (default 5); the test files are made once
# under BENCH_WORK (default /tmp/mosswick-bench-engine). Downloads and extractions of both sides
# are written to BENCH_SINK (default /dev/shm/mosswick-bench, a RAM disk), so that the disk's
# write-back on a shared machine does not drown the comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${BENCH_WORK:-/tmp/mosswick-bench-engine}
sink=${BENCH_SINK:-/dev/shm/mosswick-bench}
archive=${BENCH_ARCHIVE:-/tmp/mosswick-bench-helper/bench.zip}
runs=${BENCH_RUNS:-5}
bench=${1:-}

for tool in hyperfine curl unzip zip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install hyperfine curl unzip zip time python3" >&2; exit 1; }
done

if [[ -z $bench ]]; then
  (cd "$root" && cmake --preset release >/dev/null &&
     cmake --build --preset release --target mosswick-bench --parallel 2 >/dev/null)
  bench="$root/build/release/bench/engine/mosswick-bench"
fi

mkdir -p "$work/www" "$sink/dl" "$sink/curl"
for size in 100 1024; do
  file="$work/www/${size}M.bin"
  [[ -f $file ]] || { echo "Generating $file ..."; head -c $((size * 1048576)) /dev/urandom >"$file"; }
done

"$(dirname "$0")/../make_bench_archive.sh" "$archive"
# The same files spread so that consecutive entries go to different ones of 40 x 7 folders.
spread_archive=${archive%.zip}-spread.zip
"$(dirname "$0")/../make_bench_archive.sh" "$spread_archive" spread

# A loopback file server that hands the file to the kernel (sendfile), so the server is not what
# is being measured.
port_file="$work/port"
rm -f "$port_file"
python3 - "$work/www" "$port_file" <<'PY' &
import http.server, os, sys
folder, port_file = sys.argv[1], sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        path = os.path.join(folder, os.path.basename(self.path))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            self.send_response(200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(os.path.getsize(path)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            self.connection.sendfile(f)
        self.close_connection = True
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
PY
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$sink"' EXIT
for _ in $(seq 50); do [[ -f $port_file ]] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$port_file")"

digest_file="$work/www/1024M.bin.sha256"
[[ -f $digest_file ]] || sha256sum "$work/www/1024M.bin" | cut -d' ' -f1 >"$digest_file"
digest=$(cat "$digest_file")
# The install archive: the 1 GiB file stored (not compressed) in a folder, as a pack of videos is.
pack="$work/www/1024M-pack.zip"
if [[ ! -f $pack ]]; then
  rm -rf "$work/pack" && mkdir -p "$work/pack/bench-pack"
  ln "$work/www/1024M.bin" "$work/pack/bench-pack/clip.bin"
  (cd "$work/pack" && zip -q -0 -r "$pack" bench-pack)
  rm -rf "$work/pack"
fi
[[ -f $pack.sha256 ]] || sha256sum "$pack" | cut -d' ' -f1 >"$pack.sha256"
pack_digest=$(cat "$pack.sha256")

echo "== Download of 1 GiB on loopback: mosswick-bench download (without and with the digest check) vs curl"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/download.json" \
  --prepare "rm -f $sink/dl/* $sink/curl/*" \
  -n mosswick "$bench download $base/1024M.bin $sink/dl" \
  -n mosswick-sha256 "$bench download $base/1024M.bin $sink/dl $digest" \
  -n curl "curl -s -o $sink/curl/out.bin $base/1024M.bin"
rm -f "$sink"/dl/* "$sink"/curl/*
"$bench" download "$base/1024M.bin" "$sink/dl" >/dev/null
cmp -s "$work/www/1024M.bin" "$(ls "$sink"/dl/download_*.zip | head -n 1)" || { echo "downloaded file differs" >&2; exit 1; }
rm -f "$sink"/dl/*

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
peak_100=$(peak_kib "$bench" download "$base/100M.bin" "$sink/dl"); rm -f "$sink"/dl/*
peak_1024=$(peak_kib "$bench" download "$base/1024M.bin" "$sink/dl" "$digest"); rm -f "$sink"/dl/*
curl_peak=$(peak_kib curl -s -o "$sink/curl/out.bin" "$base/1024M.bin"); rm -f "$sink"/curl/*

echo "== Install of a 1 GiB pack: mosswick-bench install (download, digest, staging, swap) vs curl then unzip"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/install.json" \
  --prepare "rm -rf $sink/in-mosswick $sink/in-curl; mkdir -p $sink/in-mosswick $sink/in-curl" \
  -n mosswick "$bench install $base/$(basename "$pack") $sink/in-mosswick $pack_digest" \
  -n curl+unzip "curl -s -o $sink/in-curl/pack.zip $base/$(basename "$pack") && unzip -q -o $sink/in-curl/pack.zip -d $sink/in-curl && rm $sink/in-curl/pack.zip"
rm -rf "$sink/in-mosswick" "$sink/in-curl"; mkdir -p "$sink/in-mosswick"
peak_install=$(peak_kib "$bench" install "$base/$(basename "$pack")" "$sink/in-mosswick" "$pack_digest")
cmp -s "$work/www/1024M.bin" "$sink/in-mosswick/bench-pack/clip.bin" || { echo "installed file differs" >&2; exit 1; }
[[ -z $(ls -A "$sink/in-mosswick" | grep -v '^bench-pack$') ]] || { echo "install left files beside the pack" >&2; exit 1; }
rm -rf "$sink/in-mosswick"

echo "== Extraction of $(basename "$archive"): mosswick-bench extract vs unzip"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/extract.json" \
  --prepare "rm -rf $sink/out-mosswick $sink/out-unzip" \
  -n mosswick "$bench extract $archive $sink/out-mosswick" \
  -n unzip "unzip -q -o $archive -d $sink/out-unzip"
rm -rf "$sink/out-mosswick" "$sink/out-unzip"
"$bench" extract "$archive" "$sink/out-mosswick" >/dev/null
unzip -q -o "$archive" -d "$sink/out-unzip"
diff -r -q "$sink/out-mosswick" "$sink/out-unzip" >/dev/null || { echo "extracted trees differ" >&2; exit 1; }
rm -rf "$sink/out-mosswick" "$sink/out-unzip"

echo "== Extraction of $(basename "$spread_archive") (spread folders): mosswick-bench extract vs unzip"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/extract-spread.json" \
  --prepare "rm -rf $sink/out-mosswick $sink/out-unzip" \
  -n mosswick "$bench extract $spread_archive $sink/out-mosswick" \
  -n unzip "unzip -q -o $spread_archive -d $sink/out-unzip"
rm -rf "$sink/out-mosswick" "$sink/out-unzip"

echo "== Main-thread responsiveness during the in-process extraction"
gaps=()
for _ in 1 2 3; do
  rm -rf "$sink/out-ui"
  line=$("$bench" ui-extract "$archive" "$sink/out-ui")
  echo "  $line"
  gaps+=("$(sed -E 's/.*longest gap between ticks ([0-9]+) ms.*/\1/' <<<"$line")")
done
rm -rf "$sink/out-ui"

python3 - "$work/download.json" "$work/extract.json" "$work/extract-spread.json" "$work/install.json" "$peak_100" "$peak_1024" "$curl_peak" "$peak_install" "${gaps[@]}" <<'PY'
import json, sys
def medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}
download, extract, spread, install = (medians(path) for path in sys.argv[1:5])
peak_100, peak_1024, curl_peak, peak_install = (int(v) / 1024 for v in sys.argv[5:9])
gaps = [int(v) for v in sys.argv[9:]]
ratio_i = install["mosswick"] / install["curl+unzip"]
ratio_d = download["mosswick"] / download["curl"]
ratio_s = download["mosswick-sha256"] / download["curl"]
ratio_e = extract["mosswick"] / extract["unzip"]
ratio_sp = spread["mosswick"] / spread["unzip"]
print()
print(f"download 1 GiB   median mosswick {download['mosswick']:.3f} s, curl {download['curl']:.3f} s, "
      f"ratio {ratio_d:.3f} (goal <= 1.15) {'ok' if ratio_d <= 1.15 else 'MISSED'}")
print(f"  with SHA-256   median {download['mosswick-sha256']:.3f} s, "
      f"ratio {ratio_s:.3f} (goal <= 1.15) {'ok' if ratio_s <= 1.15 else 'MISSED'}")
print(f"download memory  peak 100 MiB file {peak_100:.1f} MiB, 1 GiB file {peak_1024:.1f} MiB "
      f"(curl {curl_peak:.1f} MiB; goal <= 64 MiB) {'ok' if max(peak_100, peak_1024) <= 64 else 'MISSED'}")
print(f"install 1 GiB    median mosswick {install['mosswick']:.3f} s, curl+unzip {install['curl+unzip']:.3f} s, "
      f"ratio {ratio_i:.3f} (goal <= 0.35) {'ok' if ratio_i <= 0.35 else 'MISSED'}; "
      f"peak {peak_install:.1f} MiB (goal <= 64 MiB) {'ok' if peak_install <= 64 else 'MISSED'}")
print(f"extract 200 MB   median mosswick {extract['mosswick']:.3f} s, unzip {extract['unzip']:.3f} s, "
      f"ratio {ratio_e:.3f} (goal <= 0.5) {'ok' if ratio_e <= 0.5 else 'MISSED'}")
print(f"  spread folders median mosswick {spread['mosswick']:.3f} s, unzip {spread['unzip']:.3f} s, "
      f"ratio {ratio_sp:.3f} (goal <= 0.5) {'ok' if ratio_sp <= 0.5 else 'MISSED'}")
print(f"main thread      longest gap between 10 ms ticks {max(gaps)} ms over {len(gaps)} runs "
      f"(goal < 50 ms) {'ok' if max(gaps) < 50 else 'MISSED'}")
PY
