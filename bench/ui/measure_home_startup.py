#!/usr/bin/python3
"""Start-up of the home screen with 100 cards, next to an empty Qt Quick window, in one run.

Signs in once through the stand-in browser (as the end-to-end journey does) so that the keyring
holds a valid token, then starts Mosswick again and again: each start opens the home screen
directly and loads a catalogue of 100 items from devservice. Measured per start: process start to
the first frame that shows the home screen with its cards (the "Startup trace" line that
MOSSWICK_STARTUP_TRACE asks for), and the resident memory one second later. The empty window is
measured the same way, under the same X server, in between.

Usage (inside tests/support/keyring_session.sh, which gives a private D-Bus session and keyring):
  tests/support/keyring_session.sh /usr/bin/python3 bench/ui/measure_home_startup.py BUILD [RUNS]
BUILD: a Release build configured with -DMOSSWICK_ENV_OVERRIDES=ON (so it can be pointed at
devservice) that has built `Mosswick` and `mosswick_bench_empty_window`."""

import datetime
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
source_dir = os.path.abspath(os.path.join(here, "..", ".."))
build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
executable = os.path.join(build, "host", "Mosswick")
empty = os.path.join(build, "bench", "ui", "mosswick_bench_empty_window")
work = tempfile.mkdtemp(prefix="mosswick-home-bench-")
sys.argv = [sys.argv[0], executable, source_dir, work]
sys.path.insert(0, os.path.join(source_dir, "tests", "e2e", "journey"))
import journey  # noqa: E402  (reads its arguments from sys.argv)
from desktop import Desktop  # noqa: E402


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(program, environment, drawn_at):
    """-> (milliseconds from start to the moment drawn_at(log text) finds, resident KiB a second later)"""
    log = os.path.join(work, "run.txt")
    with open(log, "w") as out:
        start = time.time()
        process = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT, env=environment)
        stamp = None
        deadline = time.monotonic() + 60
        while stamp is None and time.monotonic() < deadline:
            time.sleep(0.02)
            stamp = drawn_at(open(log, errors="replace").read())
        time.sleep(1)
        rss = resident_kib(process.pid)
        journey.stop(process)
    if stamp is None:
        raise RuntimeError(f"{program} never drew its screen; see {log}")
    return (stamp - start) * 1000.0, rss


def home_drawn(text):
    """Mosswick's own trace line, in milliseconds since the epoch."""
    found = re.search(r"home screen with \d+ cards drawn at (\d+) ms", text)
    return float(found.group(1)) / 1000.0 if found else None


def first_frame(text):
    """The empty window prints no trace: the first "frame rendered" line of Qt's render-loop log
    whose frame was drawn. Qt 6.4 first logs a skipped frame ("window not ready, skipping render",
    then "frame rendered" in 0 ms) before the window is exposed; that one does not count."""
    skipped = False
    for line in text.splitlines():
        if "skipping render" in line.lower():
            skipped = True
            continue
        found = re.match(r"^(\S+) qt.scenegraph.time.renderloop .*frame rendered", line, re.IGNORECASE)
        if found:
            if skipped:
                skipped = False
                continue
            return datetime.datetime.fromisoformat(found.group(1)).timestamp()
    return None


def main():
    journey.isolate(os.path.join(work, "root"))
    os.environ["MOSSWICK_EXECUTABLE"] = executable
    os.environ["BROWSER"] = os.path.join(source_dir, "tests", "e2e", "journey", "fake_browser.py")
    service = journey.Service()
    origin = service.start()
    try:
        journey.control(origin, "/__control/catalogue/generate", {"count": 100})
        with Desktop(os.path.join(work, "screenshots")) as desktop, open(os.path.join(work, "console.txt"), "w") as console:
            # Sign in once, with the accessibility bus on, to store a token the usual way.
            walk = journey.Journey(desktop, work, console)
            app = walk.start()
            walk.press(app.wait_for("push button", "Log in with browser"))
            app.wait_for(contains="Ann Editor", timeout=40)
            walk.quit()
            quiet = dict(os.environ)
            quiet.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
            quiet["MOSSWICK_STARTUP_TRACE"] = "1"
            quiet["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true;qt.scenegraph.renderloop=true"
            quiet["QT_MESSAGE_PATTERN"] = "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}"
            home, blank = [], []
            for _ in range(runs):
                home.append(measure(executable, quiet, home_drawn))
                blank.append(measure(empty, quiet, first_frame))
    finally:
        service.stop()
    report(home, blank)


def report(home, blank):
    def medians(values):
        return statistics.median(v[0] for v in values), statistics.median(v[1] for v in values)
    home_ms, home_kib = medians(home)
    blank_ms, blank_kib = medians(blank)
    print(f"median of {len(home)} runs              to the screen     resident")
    print(f"empty Qt Quick window          {blank_ms:10.0f} ms  {blank_kib:10d} KiB")
    print(f"Mosswick home, 100 cards       {home_ms:10.0f} ms  {home_kib:10d} KiB")
    print(f"ratio                          {home_ms / blank_ms:10.2f} x  {home_kib / blank_kib:10.2f} x"
          "   (goal: at most 1.30 x)")


if __name__ == "__main__":
    main()
