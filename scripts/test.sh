#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" test

if [[ -f "$root/devservice/package.json" ]]; then
  (cd "$root/devservice" && npm ci --no-audit --no-fund --loglevel=error && npm test)
fi

# The installer helper for Windows (its libraries are built once per machine and kept).
"$root/scripts/windows-helper.sh" "$root/build/windows-helper"

cd "$root"
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$(nproc)"
ctest --preset test --parallel "$(nproc)"
