#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, and only those missing.
# Usage: scripts/install-deps.sh run|test
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev
  qcoro-qt6-dev libzip-dev libssl-dev nlohmann-json3-dev qtkeychain-qt6-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  libqt6svg6
)
# Rebuilds after the first (another clone, another branch) take their objects from a cache.
build_packages+=(ccache)
run_packages=(nodejs npm pkexec xdg-utils)
test_packages=(nodejs npm qml6-module-qttest xvfb xauth unzip zip dbus dbus-x11 gnome-keyring hyperfine curl time
  xdg-utils python3 python3-pyatspi at-spi2-core xdotool imagemagick openssl)
# The start-up benchmark samples the window's pixels through X (GetImage).
test_packages+=(python3-xlib python3-numpy)
# The Win32 layer: built with MinGW-w64, its tests run under Wine.
test_packages+=(mingw-w64 wine wine64 osslsigncode)
# The Windows build of the installer helper (scripts/windows-helper.sh): apt-get source unpacks
# Debian's sources of Qt, libzip and zlib with dpkg-source; its cases run in Python under Wine.
test_packages+=(dpkg-dev xz-utils python3)
# The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
test_packages+=(clang libclang-rt-14-dev)

case "${1:-test}" in
  run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# apt-get source needs the deb-src twins of the system's Debian entries.
if [[ ${1:-test} == test ]] && ! apt-cache showsrc --only-source qt6-base 2>/dev/null | grep -q '^Version:'; then
  echo "Adding the deb-src entries of the Debian sources"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: .*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/mosswick-deb-src.sources >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/mosswick-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

missing=()
for package in "${wanted[@]}"; do
  # A Node.js that did not come from Debian (a newer one on PATH) is as good as Debian's.
  if [[ $package == nodejs || $package == npm ]] && command -v node >/dev/null && command -v npm >/dev/null; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
