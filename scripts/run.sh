#!/usr/bin/env bash
# The main job: installs what is missing, builds Mosswick, starts the local stand-in for the
# remote service and starts Mosswick pointed at it. Stops the service when Mosswick ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/run"

"$root/scripts/install-deps.sh" run

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY is not set), so the window cannot be shown." >&2
  echo "Run it under a virtual display: xvfb-run -s '-screen 0 1600x1000x24' scripts/run.sh" >&2
  echo "or walk the whole journey headless: scripts/test.sh, then ctest --test-dir build/test -L e2e" >&2
  exit 1
fi

(cd "$root/devservice" && npm ci --no-audit --no-fund --loglevel=error)
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run --parallel "$(nproc)")

# The service prints "listening on http://127.0.0.1:PORT" once it is ready.
service_output=$(mktemp)
node "$root/devservice/server.js" --port "${MOSSWICK_SERVICE_PORT:-0}" >"$service_output" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; rm -f "$service_output"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$service_output" && break
  kill -0 "$service" 2>/dev/null || { cat "$service_output" >&2; exit 1; }
  sleep 0.1
done
origin=$(sed -n 's/^listening on //p' "$service_output" | head -n 1)
[[ -n $origin ]] || { echo "The stand-in service did not start" >&2; exit 1; }

export MOSSWICK_WEB_BASE="$origin" MOSSWICK_API_BASE="$origin" MOSSWICK_IMAGE_BASE="$origin"
# The stand-in signs its update description with a throw-away key; this build trusts it.
export MOSSWICK_EXTRA_UPDATE_KEY_FILE=$(sed -n 's/^update signing key: //p' "$service_output" | head -n 1)
echo "Stand-in service: $origin"
echo "Sign in with a demo user: ann@example.com / ann-password (also bob@example.com / bob-password)"
"$build/host/Mosswick" "$@"
