#!/bin/sh
# Runs the journey inside a private D-Bus session with a throw-away Secret Service keyring, so the
# program's credential store works as on a desktop and nothing touches a real keyring.
# Usage: run_journey.sh MOSSWICK_EXECUTABLE SOURCE_DIR WORK_DIR
set -e
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$3" && mkdir -p "$3"
exec "$2/tests/support/keyring_session.sh" /usr/bin/python3 "$here/journey.py" "$1" "$2" "$3"
