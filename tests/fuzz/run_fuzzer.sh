#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from the seeds in the repository; what the
# fuzzer finds goes to a scratch corpus in the build folder. A crash fails the test and leaves the
# input that caused it in the scratch folder's crashes/.
#   run_fuzzer.sh TARGET SEEDS SCRATCH SECONDS
set -euo pipefail
target=$1 seeds=$2 scratch=$3 seconds=$4
mkdir -p "$scratch/corpus" "$scratch/crashes"
# Token seeds are kept as their claims (a file NAME.claims) and made into unsigned-looking tokens
# here, so the repository holds no strings that read as credentials.
if compgen -G "$seeds/*.claims" >/dev/null; then
  made="$scratch/seeds"
  rm -rf "$made" && mkdir -p "$made"
  encode() { base64 -w0 | tr '+/' '-_' | tr -d '='; }
  header=$(printf '%s' '{"alg":"HS256","typ":"JWT"}' | encode)
  for file in "$seeds"/*; do
    name=$(basename "$file")
    if [[ $name == *.claims ]]; then
      printf '%s.%s.sig' "$header" "$(encode <"$file")" >"$made/${name%.claims}"
    else
      cp "$file" "$made/$name"
    fi
  done
  seeds=$made
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
