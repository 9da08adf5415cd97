#!/bin/sh
# Runs a program inside a private D-Bus session with a fresh gnome-keyring (Secret Service)
# unlocked with a throw-away test password, so the credential-store test never touches a real
# keyring. The keyring daemon is stopped again when the program ends.
# Usage: keyring_session.sh PROGRAM [ARGUMENTS...]
set -e
exec dbus-run-session -- sh -c '
  scratch=$(mktemp -d)
  export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf "mosswick-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  rm -rf "$scratch"
  exit $status
' keyring_session "$@"
