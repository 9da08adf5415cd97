#!/usr/bin/env bash
# Runs a Windows test program under Wine in the test build's own prefix.
#   run_under_wine.sh setup PREFIX    creates the prefix (the first start of Wine takes a while)
#   run_under_wine.sh run PREFIX EXE  runs one program; its exit code is the test's
#   run_under_wine.sh stop PREFIX     ends that prefix's Wine server
set -euo pipefail
mode=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
# No Mono or Gecko installers on the first start: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

case "$mode" in
  setup)
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait || true
    fi
    # Windows without a display: Wine's null graphics driver still creates and messages windows.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    # The driver is chosen when the server starts: stop this prefix's server so the next one uses it.
    wineserver --kill || true
    [[ -f $WINEPREFIX/system.reg ]] || { echo "Wine could not create the prefix $WINEPREFIX" >&2; exit 1; }
    ;;
  run)
    exec wine "${@:3}"
    ;;
  stop)
    wineserver --kill || true
    ;;
  *)
    echo "usage: $0 setup|run|stop PREFIX [EXE]" >&2
    exit 2
    ;;
esac
