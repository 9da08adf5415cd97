#!/usr/bin/env bash
# Compiles every translation unit of the Windows build with MinGW-w64 (syntax only) against the
# Qt, QCoro, QtKeychain, libzip and nlohmann headers installed for Linux.
#   check_windows_sources.sh COMPILER MANIFEST_DIR [JOBS]
# MANIFEST_DIR is written by cmake/WindowsTranslationUnits.cmake: "targets", and per target its
# sources, the ones only a Windows build compiles, include folders and definitions.
# The units a Linux build also compiles are checked in batches of one target's units compiled as
# one file, so that the Qt headers they share are read once per batch (check_windows_batch.sh;
# a batch whose units clash is split until each part compiles, so only a unit that fails on its
# own fails the check). The units only Windows compiles are checked one by one: nothing else
# would notice one that compiles only after another unit's includes.
set -euo pipefail
compiler=$1
manifest=$(cd "$2" && pwd)
jobs=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
batch_units=10
# The check is a small Ninja build in the manifest's folder: a unit whose file and headers did
# not change since it last passed is not compiled again.
work=$manifest/check
mkdir -p "$work"

# A GCC response file takes blanks, quotes and backslashes escaped with a backslash.
escape() { sed -e 's/[\\ "'\'']/\\&/g'; }
# Ninja paths escape "$", " " and ":" with "$".
ninja_path() { printf '%s' "$1" | sed -e 's/[$ :]/$&/g'; }
# A word of a Ninja command: quoted for the shell, "$" escaped for Ninja.
ninja_word() { printf '%q' "$1" | sed -e 's/\$/$$/g'; }

mapfile -t host_system < <(sed -e 's:/*$::' "$manifest/host-system.includes" | grep -v '^$' | sort -u)
is_host_system() {
  local dir=${1%/} known
  for known in "${host_system[@]}"; do [[ $dir == "$known" ]] && return 0; done
  return 1
}

build=$work/build.ninja.new
{
  echo "rule batch"
  echo "  command = bash $(ninja_word "$here/check_windows_batch.sh") $(ninja_word "$compiler") \$flags \$out \$units"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = MinGW syntax check \$out"
} > "$build"
total=0
while IFS= read -r target; do
  [[ -n $target ]] || continue
  flags=$work/$target.rsp
  {
    echo "-std=c++20"
    echo "-fsyntax-only"
    while IFS= read -r definition; do
      [[ -n $definition ]] && printf '%s\n' "-D$definition" | escape
    done < <(cat "$manifest/windows.definitions" "$manifest/$target.definitions")
    while IFS= read -r dir; do
      [[ -n $dir ]] || continue
      if is_host_system "$dir"; then
        dir=$manifest/system-include
      fi
      # Qt's platform definitions for this compiler, not Linux's.
      dir=${dir/\/mkspecs\/linux-g++/\/mkspecs\/win32-g++}
      printf '%s\n' "-I$dir" | escape
    done < <(cat "$manifest/$target.includes" "$manifest/windows.includes")
  } > "$flags.new"
  # Rewritten only when they changed, so that unchanged units stay checked.
  cmp -s "$flags.new" "$flags" || mv "$flags.new" "$flags"
  rm -f "$flags.new"
  mapfile -t windows_only < <(grep -v '^$' "$manifest/$target.windows-only" 2>/dev/null || true)
  alone=()
  shared=()
  while IFS= read -r source; do
    [[ -n $source ]] || continue
    total=$((total + 1))
    if printf '%s\n' "${windows_only[@]}" | grep -qxF -- "$source"; then
      alone+=("$source")
    else
      shared+=("$source")
    fi
  done < "$manifest/$target.sources"
  # One stamp per batch: its units, each a dependency, in the order the target lists them.
  emit() {
    local name=$1
    shift
    local inputs="" units="" unit
    for unit in "$@"; do
      inputs+=" $(ninja_path "$unit")"
      units+=" $(ninja_word "$unit")"
    done
    echo "build $(ninja_path "$target/$name.ok"): batch |$inputs $(ninja_path "$flags")"
    echo "  flags = $(ninja_word "$flags")"
    echo "  units =$units"
  }
  index=0
  for source in "${alone[@]}"; do
    index=$((index + 1))
    emit "$index-$(basename "$source")" "$source"
  done
  # Batches of about equal size, at most batch_units each.
  count=${#shared[@]}
  if (( count > 0 )); then
    batches=$(( (count + batch_units - 1) / batch_units ))
    for ((b = 0; b < batches; b++)); do
      from=$(( b * count / batches ))
      to=$(( (b + 1) * count / batches ))
      emit "batch-$((b + 1))" "${shared[@]:from:to-from}"
    done
  fi
done < "$manifest/targets" >> "$build"
cmp -s "$build" "$work/build.ninja" || mv "$build" "$work/build.ninja"
rm -f "$build"

if [[ $total -eq 0 ]]; then
  echo "No translation units listed in $manifest" >&2
  exit 1
fi

# -k 0: every failing unit is reported, not only the first.
if ninja -C "$work" -j "$jobs" -k 0 > "$work/log" 2>&1; then
  echo "$total of $total Windows translation units compile with $(basename "$compiler")"
  exit 0
fi
grep -v '^\[' "$work/log" || true
echo "FAILED: $(grep -c '^Does not compile: ' "$work/log") of $total Windows translation units do not compile with $(basename "$compiler")"
exit 1
