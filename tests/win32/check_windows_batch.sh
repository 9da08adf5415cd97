#!/usr/bin/env bash
# Compiles a batch of translation units of one target as one file (syntax only), for the MinGW-w64
# check (check_windows_sources.sh): the headers they share are read once instead of once per unit.
#   check_windows_batch.sh COMPILER FLAGS_FILE STAMP UNIT...
# Units compiled together can clash where each alone is fine (two helpers of the same name in
# their own unnamed namespaces): a batch that fails is split in two and each half tried again,
# down to single units. So a unit fails the check only when it does not compile on its own, and
# its errors are the ones shown. On success STAMP is touched and STAMP.d lists every header read.
set -uo pipefail
compiler=$1
flags=$2
stamp=$3
shift 3
work=$(mktemp -d "${stamp}.XXXXXX")
trap 'rm -rf "$work"' EXIT
parts=0

# compile UNIT...: 0 when they compile as one file; their dependencies go to a part of the depfile.
compile() {
  local file=$work/batch-$parts.cpp unit
  : > "$file"
  for unit in "$@"; do printf '#include "%s"\n' "$unit" >> "$file"; done
  "$compiler" "@$flags" -MD -MT "$stamp" -MF "$work/part-$parts.d" "$file" > "$work/log" 2>&1
  local result=$?
  parts=$((parts + 1))
  return $result
}

failed=0
check() {
  if compile "$@"; then
    return 0
  fi
  if (($# == 1)); then
    cat "$work/log"
    echo "Does not compile: $1"
    failed=1
    return 1
  fi
  local half=$(($# / 2))
  check "${@:1:half}"
  check "${@:half+1}"
}

check "$@"
((failed == 0)) || exit 1
cat "$work"/part-*.d > "$stamp.d" 2> /dev/null
touch "$stamp"
