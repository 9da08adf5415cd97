#!/usr/bin/env bash
# Builds the helper mode of the Windows program (Mosswick.exe --install-helper ...) with MinGW-w64,
# for the tests that run it under Wine.
#   scripts/windows-helper.sh [BUILD_DIR]   (default: build/windows-helper in the clone)
#
# The helper needs Qt Core, libzip and zlib for Windows. They are cross-built here from Debian's
# source packages (apt-get source; the host tools come from Debian's qt6-base-dev-tools) and kept
# outside the clone, in $MOSSWICK_WINDOWS_DEPS (default ~/.cache/mosswick-windows-deps/<key>),
# under a key made of the source versions, the toolchain and the build options: a second run only
# builds the helper itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build/windows-helper}
toolchain=$root/cmake/mingw-w64.cmake
cache_root=${MOSSWICK_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/mosswick-windows-deps}
# The third-party builds share the machine: low priority, two jobs.
jobs=2

say() { echo "windows-helper: $*" >&2; }

sources=(zlib libzip qt6-base)

# The Qt Core the helper needs and nothing else, linked statically into the program.
qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_gui=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF
  -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_widgets=OFF
  -DFEATURE_opengl=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF
  -DFEATURE_system_zlib=ON -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
libzip_options=(
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
)

# The versions apt offers for a source package, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort -rV
}

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix cmake ninja apt-get; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/install-deps.sh test installs it)"; exit 1; }
done
[[ -x /usr/lib/qt6/libexec/moc ]] || { say "Qt's host tools are missing (qt6-base-dev-tools)"; exit 1; }

key_text=$(
  for name in "${sources[@]}"; do
    versions=$(source_versions "$name")
    [[ -n $versions ]] || { say "apt offers no source of $name: is there a deb-src entry? (scripts/install-deps.sh test adds one)"; exit 1; }
    echo "$name ${versions//$'\n'/ }"
  done
  x86_64-w64-mingw32-g++-posix --version | head -n 1
  dpkg-query -W -f='${Package} ${Version}\n' qt6-base-dev-tools mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix 2>/dev/null || true
  cmake --version | head -n 1
  cat "$toolchain"
  echo "${qt_options[*]}" "${libzip_options[*]}"
  echo recipe 1
)
key=$(sha256sum <<<"$key_text" | cut -c1-16)
deps=$cache_root/$key

build_deps() {
  local work=$cache_root/$key.work prefix=$cache_root/$key.partial
  rm -rf "$work" "$prefix"
  mkdir -p "$work/src" "$prefix/include" "$prefix/lib"
  local name version
  for name in "${sources[@]}"; do
    # The newest version that downloads (a mirror may lack a security update's files).
    local got=""
    for version in $(source_versions "$name"); do
      if (cd "$work/src" && apt-get source -qq "$name=$version" >"$work/apt-$name.log" 2>&1); then
        got=$version
        break
      fi
      rm -rf "${work:?}/src/$name"*
    done
    [[ -n $got ]] || { say "apt-get source $name failed:"; cat "$work/apt-$name.log" >&2; exit 1; }
    echo "$name $got" >>"$prefix/versions"
  done
  src() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }
  local zlib_src libzip_src qt_src
  zlib_src=$(src zlib) libzip_src=$(src libzip) qt_src=$(src qt6-base)

  # zlib: the static library only (Debian's source has no Windows resource file for the DLL).
  say "building zlib"
  cmake -S "$zlib_src" -B "$work/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release >"$work/zlib.log" 2>&1
  nice -n 15 cmake --build "$work/zlib" --target zlibstatic -j $jobs >>"$work/zlib.log" 2>&1
  cp "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$zlib_src/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"

  local zlib_args=(-DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a")

  say "building libzip"
  cmake -S "$libzip_src" -B "$work/libzip" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "${zlib_args[@]}" "${libzip_options[@]}" \
    >"$work/libzip.log" 2>&1
  nice -n 15 cmake --build "$work/libzip" -j $jobs >>"$work/libzip.log" 2>&1
  cmake --install "$work/libzip" >>"$work/libzip.log" 2>&1

  say "building Qt Core (the longest part)"
  cmake -S "$qt_src" -B "$work/qt" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${zlib_args[@]}" "${qt_options[@]}" >"$work/qt.log" 2>&1
  nice -n 15 cmake --build "$work/qt" -j $jobs >>"$work/qt.log" 2>&1
  cmake --install "$work/qt" >>"$work/qt.log" 2>&1

  echo "$key_text" >"$prefix/key"
  rm -rf "$deps"
  mv "$prefix" "$deps"
  rm -rf "$work"
}

if [[ ! -f $deps/key ]]; then
  say "building zlib, libzip and Qt Core for Windows into $deps (once per machine)"
  trap 'say "failed; the logs are in $cache_root/$key.work"' ERR
  build_deps
  trap - ERR
fi

helper_project=$root/tests/win32/helper
if [[ -f $helper_project/CMakeLists.txt ]]; then
  say "building the helper into $build_dir"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$helper_project" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DMOSSWICK_SOURCE_DIR="$root" -DMOSSWICK_WINDOWS_DEPS="$deps" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
  cmake --build "$build_dir" -j $jobs
  echo "$build_dir/Mosswick.exe"
fi
