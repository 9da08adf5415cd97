#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from the seeds in the repository; what the
# fuzzer finds goes to a scratch corpus in the build folder. A crash fails the test and leaves the
# input that caused it in the scratch folder's crashes/.
#   run_fuzzer.sh TARGET SEEDS SCRATCH SECONDS
set -euo pipefail
target=$1 seeds=$2 scratch=$3 seconds=$4
mkdir -p "$scratch/corpus" "$scratch/crashes"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
