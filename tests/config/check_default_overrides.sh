#!/usr/bin/env bash
# A configuration that does not ask for development overrides has none, whatever its build type or
# generator, and one that asks says so. Configures a scratch project with the project's own rule.
#   check_default_overrides.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(OverridesCheck NONE)
include("$source_dir/cmake/DevelopmentOverrides.cmake")
file(WRITE "\${CMAKE_BINARY_DIR}/overrides.txt" "\${MOSSWICK_ENV_OVERRIDES}")
CMAKE

failures=0
check() { # name expected cmake-arguments...
  local name=$1 expected=$2
  shift 2
  local build="$scratch/$name"
  local output
  output=$(cmake -S "$scratch/project" -B "$build" "$@" 2>&1)
  local value
  value=$(cat "$build/overrides.txt")
  local said=no
  grep -q "MOSSWICK_ENV_OVERRIDES is ON" <<<"$output" && said=yes
  local want_said=no
  [[ $expected == ON ]] && want_said=yes
  if [[ $value != "$expected" || $said != "$want_said" ]]; then
    echo "FAIL $name: MOSSWICK_ENV_OVERRIDES=$value (expected $expected), announced: $said"
    failures=$((failures + 1))
  else
    echo "PASS $name: $value"
  fi
}

check no-build-type OFF -G Ninja
check debug OFF -G Ninja -DCMAKE_BUILD_TYPE=Debug
check relwithdebinfo OFF -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
check release OFF -G Ninja -DCMAKE_BUILD_TYPE=Release
check multi-config OFF -G "Ninja Multi-Config"
check asked-for ON -G Ninja -DMOSSWICK_ENV_OVERRIDES=ON
# A debug tree configured again as a release keeps no override it never asked for.
check debug OFF -G Ninja -DCMAKE_BUILD_TYPE=Release
echo "$((7 - failures)) of 7 configurations as expected"
[[ $failures -eq 0 ]]
