#!/usr/bin/env bash
# Compiles every translation unit of the Windows build with MinGW-w64 (syntax only) against the
# Qt, QCoro, QtKeychain, libzip and nlohmann headers installed for Linux.
#   check_windows_sources.sh COMPILER MANIFEST_DIR [JOBS]
# MANIFEST_DIR is written by cmake/WindowsTranslationUnits.cmake: "targets", and per target its
# sources, include folders and definitions.
# Targets compiled with the same definitions share one precompiled copy of the headers nearly all
# units reach (windows_check_pch.h), made with the flags of the first of them, when they have
# enough units between them; each of their units then starts from that. The include folders may
# differ: the header's own includes are resolved when it is precompiled. A header that does not
# match a unit's flags is an error (-Werror=invalid-pch), never a silent slow path.
set -euo pipefail
compiler=$1
manifest=$(cd "$2" && pwd)
jobs=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
pch_header=$here/windows_check_pch.h
pch_min_units=8

# The check is a small Ninja build in the manifest's folder: a unit whose file and headers did
# not change since it last passed is not compiled again.
work=$manifest/check
mkdir -p "$work"

# A GCC response file takes blanks, quotes and backslashes escaped with a backslash.
escape() { sed -e 's/[\\ "'\'']/\\&/g'; }
# Ninja paths escape "$", " " and ":" with "$".
ninja_path() { printf '%s' "$1" | sed -e 's/[$ :]/$&/g'; }

mapfile -t host_system < <(sed -e 's:/*$::' "$manifest/host-system.includes" | grep -v '^$' | sort -u)
is_host_system() {
  local dir=${1%/} known
  for known in "${host_system[@]}"; do [[ $dir == "$known" ]] && return 0; done
  return 1
}

build=$work/build.ninja.new
{
  echo "rule syntax"
  echo "  command = $compiler \"@\$flags\" -MD -MT \$out -MF \$out.d \$in && touch \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = MinGW syntax check \$in"
  echo "rule pch"
  echo "  command = $compiler \"@\$flags\" -x c++-header -MD -MT \$out -MF \$out.d \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = MinGW precompiled header for \$target"
} > "$build"
# The set of definitions a target is compiled with: the targets that share one share a header.
definitions_of() { cat "$manifest/windows.definitions" "$manifest/$1.definitions" | sort | md5sum | cut -c1-12; }
declare -A group_units=()
while IFS= read -r target; do
  [[ -n $target ]] || continue
  group=$(definitions_of "$target")
  units=$(grep -c . "$manifest/$target.sources" || true)
  group_units[$group]=$(( ${group_units[$group]:-0} + units ))
done < "$manifest/targets"

declare -A group_pch=()
total=0
while IFS= read -r target; do
  [[ -n $target ]] || continue
  flags=$work/$target.rsp
  group=$(definitions_of "$target")
  {
    echo "-std=c++20"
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
  } > "$flags.common"
  pch=
  if (( ${group_units[$group]} >= pch_min_units )); then
    # The header is reached through a copy in the group's own folder, where its .gch lies.
    pch_dir=$work/pch/$group
    pch=$pch_dir/windows_check_pch.h.gch
    if [[ -z ${group_pch[$group]:-} ]]; then
      # The first target of the group makes the group's header.
      group_pch[$group]=$target
      mkdir -p "$pch_dir"
      printf '#include "%s"\n' "$pch_header" > "$pch_dir/windows_check_pch.h.new"
      cmp -s "$pch_dir/windows_check_pch.h.new" "$pch_dir/windows_check_pch.h" \
        || mv "$pch_dir/windows_check_pch.h.new" "$pch_dir/windows_check_pch.h"
      rm -f "$pch_dir/windows_check_pch.h.new"
      cp "$flags.common" "$work/$group.pch.rsp.new"
      cmp -s "$work/$group.pch.rsp.new" "$work/$group.pch.rsp" || mv "$work/$group.pch.rsp.new" "$work/$group.pch.rsp"
      rm -f "$work/$group.pch.rsp.new"
      {
        echo "build $(ninja_path "$pch"): pch $(ninja_path "$pch_dir/windows_check_pch.h") | $(ninja_path "$work/$group.pch.rsp")"
        echo "  flags = ${work//\$/\$\$}/$group.pch.rsp"
        echo "  target = $target and the targets with its definitions"
      } >> "$build"
    fi
    {
      cat "$flags.common"
      echo "-fsyntax-only"
      printf '%s\n' "-include" "$pch_dir/windows_check_pch.h" | escape
      echo "-Winvalid-pch"
      echo "-Werror=invalid-pch"
    } > "$flags.new"
  else
    { cat "$flags.common"; echo "-fsyntax-only"; } > "$flags.new"
  fi
  rm -f "$flags.common"
  # Rewritten only when they changed, so that unchanged units stay checked.
  cmp -s "$flags.new" "$flags" || mv "$flags.new" "$flags"
  rm -f "$flags.new"
  index=0
  while IFS= read -r source; do
    [[ -n $source ]] || continue
    index=$((index + 1))
    total=$((total + 1))
    stamp=$target/$index-$(basename "$source").ok
    echo "build $(ninja_path "$stamp"): syntax $(ninja_path "$source") | $(ninja_path "$flags")${pch:+ $(ninja_path "$pch")}"
    echo "  flags = ${flags//\$/\$\$}"
  done < "$manifest/$target.sources" >> "$build"
done < "$manifest/targets"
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
echo "FAILED: $(grep -c '^FAILED:' "$work/log") of $total Windows translation units do not compile with $(basename "$compiler")"
exit 1
