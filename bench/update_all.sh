#!/usr/bin/env bash
# "Update all" of five plugins against five single updates, side by side in one run: both through
# the real download service and the real elevated helper (this machine runs it directly as root,
# where a user would see one consent prompt per helper run), from a loopback server that sends
# each connection at BENCH_RATE bytes a second (default 16 MiB/s, a fast home line). The archives
# are 2, 4, 6, 8 and 10 MiB, half random bytes. Prints each way's median and helper runs, and the
# yardstick: the slowest single download (curl) plus one helper run extracting all five.
# Usage: bench/update_all.sh [path/to/build]   (default: build/release, built with MOSSWICK_ENV_OVERRIDES=ON)
# Must run as root (the helper writes under a root-owned "Program Files" folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=${BENCH_WORK:-/tmp/mosswick-bench-update-all}
runs=${BENCH_RUNS:-5}
rate=${BENCH_RATE:-16777216}

for tool in hyperfine curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install hyperfine curl python3" >&2; exit 1; }
done
[[ $(id -u) -eq 0 ]] || { echo "run as root: the helper installs into a root-owned folder" >&2; exit 1; }
mosswick=$build/host/Mosswick
bench=$build/bench/engine/mosswick-bench
[[ -x $mosswick && -x $bench ]] || { echo "build $build first (Mosswick and mosswick-bench)" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/www" "$work/state"
# The configured extensions folder: <ProgramFiles>/Common Files/Adobe/CEP/extensions, root's only.
export ProgramFiles=/opt/mosswick-bench-update-all/Program\ Files
export XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
extensions="$ProgramFiles/Common Files/Adobe/CEP/extensions"
rm -rf /opt/mosswick-bench-update-all && mkdir -p "$extensions" && chmod -R go-w /opt/mosswick-bench-update-all

python3 - "$work/www" <<'PY'
import os, sys, zipfile
for i, mib in enumerate((2, 4, 6, 8, 10), start=1):
    with zipfile.ZipFile(os.path.join(sys.argv[1], f"plugin{i}.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(f"com.bench.plugin{i}/CSXS/manifest.xml", f"<ExtensionManifest Version='{i}'/>")
        for part in range(mib * 4):
            body = os.urandom(131072) if part % 2 else (b"plugin text %d\n" % part) * 9362
            archive.writestr(f"com.bench.plugin{i}/assets/part{part:03}.bin", body[:262144])
PY

python3 - "$work/www" "$rate" > "$work/server.port" <<'PY' &
import http.server, os, sys, time
folder, rate = sys.argv[1], int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.join(folder, os.path.basename(self.path))
        if not os.path.isfile(path):
            self.send_error(404); return
        data = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        start, chunk = time.monotonic(), 65536
        for offset in range(0, len(data), chunk):
            self.wfile.write(data[offset:offset + chunk])
            ahead = (offset + chunk) / rate - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s $work/server.port ]] && break; sleep 0.1; done
port=$(cat "$work/server.port")
urls=() pairs=()
for i in 1 2 3 4 5; do
  urls+=("http://127.0.0.1:$port/plugin$i.zip#$(stat -c %s "$work/www/plugin$i.zip")")
  pairs+=(--zip-path "$work/www/plugin$i.zip" --output-path "$extensions")
done

echo "Helper runs (consent prompts):"
for way in together one-by-one; do
  "$bench" update-plugins $way "$mosswick" "$work/record.json" "${urls[@]}" > "$work/$way.txt" 2>&1 \
    || { cat "$work/$way.txt"; exit 1; }
  grep 'plugins updated' "$work/$way.txt"
done

quoted() { printf '%q ' "$@"; }
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n "update all" "$(quoted "$bench" update-plugins together "$mosswick" "$work/record.json" "${urls[@]}")" \
  -n "five single updates" "$(quoted "$bench" update-plugins one-by-one "$mosswick" "$work/record.json" "${urls[@]}")" \
  -n "slowest download (curl)" "curl -s -o $work/slowest.zip ${urls[4]%#*}" \
  -n "one helper run extracting all five" "$(quoted "$mosswick" --install-helper --mode install "${pairs[@]}")" \
  >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, median in results.items():
    print(f"{name:36} {median * 1000:8.0f} ms (median)")
together, single = results["update all"], results["five single updates"]
yardstick = results["slowest download (curl)"] + results["one helper run extracting all five"]
print(f"update all / five single updates          = {together / single:.2f}")
print(f"update all / (slowest download + extract) = {together / yardstick:.2f} (goal <= 1.0)")
PY
