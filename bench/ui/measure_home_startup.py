#!/usr/bin/python3
"""Start-up of the home screen with 100 cards, next to an empty Qt Quick window, in one run.

Signs in once through the stand-in browser (as the end-to-end journey does) so that the keyring
holds a valid token, then starts Mosswick again and again, interleaved with the empty window:
each start opens the home screen directly and loads a catalogue of 100 items from devservice.
Two kinds of start: "cold", with a cache folder of its own that nothing was kept in (no banners,
no stored catalogue, no shader cache), and "warm", a later start on one cache folder (a first,
unmeasured start filled it). Measured per start:

- legible: process start to the first sample of the window (X GetImage every 12 ms) in which the
  first plugin card's title region matches the settled frame within a small tolerance;
- banners: process start to the first sample in which the visible part of the pack grid (every
  banner on screen, under the more-below hint) matches its settled frame: all visible banners final;
- trace: process start to the program's own "home screen with N cards drawn" line
  (MOSSWICK_STARTUP_TRACE), which fires at the first frame of the cards' fade;
- peak resident memory (VmHWM) a second after the trace line;
- answered: process start to the stand-in's reply to the first catalogue request (its arrival in
  the stand-in's request log plus any --catalogue-delay), so that "legible before answered" shows
  a catalogue drawn from what the last start kept.
The empty window's figure is its first drawn frame (Qt's render-loop log).

--catalogue-delay MS has the stand-in answer every catalogue request MS late: a warm start then
shows its stored catalogue before the server answers (legible well under MS), a cold one cannot.

Usage (inside tests/support/keyring_session.sh, which gives a private D-Bus session and keyring):
  tests/support/keyring_session.sh /usr/bin/python3 bench/ui/measure_home_startup.py BUILD [RUNS]
      [--catalogue-delay MS] [--kinds cold,warm] [--idle SECONDS]
BUILD: a Release build configured with -DMOSSWICK_ENV_OVERRIDES=ON (so it can be pointed at
devservice) that has built `Mosswick` and `mosswick_bench_empty_window`. Needs Debian's
python3-xlib and python3-numpy (scripts/install-deps.sh)."""

import argparse
import datetime
import json
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
source_dir = os.path.abspath(os.path.join(here, "..", ".."))
parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("runs", nargs="?", type=int, default=8)
parser.add_argument("--catalogue-delay", type=int, default=0, metavar="MS")
parser.add_argument("--kinds", default="cold,warm", help="comma-separated: cold, warm")
parser.add_argument("--idle", type=float, default=0, metavar="SECONDS",
                    help="also measure the CPU used at rest over SECONDS, with the window active "
                         "(it has the keyboard focus) and then inactive (the focus elsewhere)")
options = parser.parse_args()
build = os.path.abspath(options.build)
kinds = [kind for kind in options.kinds.split(",") if kind]
if not kinds or any(kind not in ("cold", "warm") for kind in kinds):
    parser.error("--kinds takes cold and warm")
executable = os.path.join(build, "host", "Mosswick")
# MOSSWICK_BENCH_WRAP: a command Mosswick's starts run under, to look into them (a profiler, say:
# "perf record -g -o /tmp/start.data --"); its figures then include the wrapper's own cost.
wrapper = shlex.split(os.environ.get("MOSSWICK_BENCH_WRAP", ""))
empty = os.path.join(build, "bench", "ui", "mosswick_bench_empty_window")
work = tempfile.mkdtemp(prefix="mosswick-home-bench-")
sys.argv = [sys.argv[0], executable, source_dir, work]
sys.path.insert(0, os.path.join(source_dir, "tests", "e2e", "journey"))
sys.path.insert(0, here)
import journey  # noqa: E402  (reads its arguments from sys.argv)
import pyatspi  # noqa: E402
import screen_sampler  # noqa: E402
from desktop import Desktop  # noqa: E402


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    """User and system CPU time the process has used so far, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cores(sampler, pid):
    """-> (cores used at rest with the window active, with it inactive); nothing without --idle.
    Run once the screen has settled: the focus goes to the window, then to the root window."""
    if options.idle <= 0:
        return None
    from Xlib import X
    window = sampler.window_of(pid)
    if window is None:
        return None
    used = []
    for focus in (window, sampler.root):
        sampler.display.set_input_focus(focus, X.RevertToPointerRoot, X.CurrentTime)
        sampler.display.sync()
        time.sleep(1)  # the focus change and what it starts (a redraw of the focus frame) pass
        before = cpu_seconds(pid)
        time.sleep(options.idle)
        used.append((cpu_seconds(pid) - before) / options.idle)
    return tuple(used)


def read(log):
    with open(log, errors="replace") as text:
        return text.read()


def measure_empty(environment, sampler):
    """-> (ms from start to the empty window's first drawn frame, peak resident KiB, idle cores)"""
    log = os.path.join(work, "run.txt")
    with open(log, "w") as out:
        start = time.time()
        process = subprocess.Popen([empty], stdout=out, stderr=subprocess.STDOUT, env=environment)
        stamp = None
        deadline = time.monotonic() + 60
        while stamp is None and time.monotonic() < deadline:
            time.sleep(0.02)
            stamp = first_frame(read(log))
        time.sleep(1)
        rss = peak_kib(process.pid)
        idle = idle_cores(sampler, process.pid) if stamp is not None else None
        journey.stop(process)
    if stamp is None:
        raise RuntimeError(f"{empty} never drew its window; see {log}")
    return (stamp - start) * 1000.0, rss, idle


def catalogue_requests(origin):
    """Arrival times (seconds since the epoch) of the catalogue requests the stand-in logged."""
    with urllib.request.urlopen(origin + "/__control/requests?path=/plugins-and-packs", timeout=10) as reply:
        entries = json.loads(reply.read())["requests"]
    return [datetime.datetime.fromisoformat(entry["time"].replace("Z", "+00:00")).timestamp() for entry in entries]


def measure_home(environment, sampler, targets, origin):
    """-> (ms to the first title legible on screen, ms to the trace line, peak resident KiB,
    ms to the stand-in's answer to the first catalogue request, idle cores, ms to all visible
    banners final); targets: the (region, reference) of the title, then of the pack grid"""
    log = os.path.join(work, "run.txt")
    urllib.request.urlopen(urllib.request.Request(origin + "/__control/requests", method="DELETE"), timeout=10).read()
    with open(log, "w") as out:
        start = time.time()
        process = subprocess.Popen(wrapper + [executable], stdout=out, stderr=subprocess.STDOUT, env=environment)
        legible, banners = screen_sampler.first_matches(sampler, process.pid, targets, start, timeout=60,
                                                        exited=lambda: process.poll() is not None)
        deadline = time.monotonic() + 30
        traced = home_drawn(read(log))
        while traced is None and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.05)
            traced = home_drawn(read(log))
        # Until the server has answered the catalogue request (the fresh catalogue in place).
        arrivals = catalogue_requests(origin)
        while not arrivals and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.1)
            arrivals = catalogue_requests(origin)
        if arrivals:
            time.sleep(max(0.0, arrivals[0] + options.catalogue_delay / 1000.0 - time.time()))
        time.sleep(1)
        rss = peak_kib(process.pid)
        idle = idle_cores(sampler, process.pid) if traced is not None else None
        journey.stop(process)
    if legible is None or traced is None or banners is None:
        raise RuntimeError(f"the home screen never became legible, its banners never final or it never traced; see {log}")
    answered = (arrivals[0] - start) * 1000.0 + options.catalogue_delay if arrivals else float("nan")
    return legible * 1000.0, (traced - start) * 1000.0, rss, answered, idle, banners * 1000.0


def home_drawn(text):
    """Mosswick's own trace line, in seconds since the epoch."""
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


def title_region(app):
    """The first plugin card's title and version, in window coordinates: of the cards, the one
    highest up (the plugin list lies above the pack grid), from right of its "Pr" tile to before
    its install control."""
    cards = app.find_all("list item")
    if not cards:
        raise RuntimeError("no card on the home screen")

    def extents(node):
        return node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)

    box = extents(min(cards, key=lambda node: (extents(node).y, extents(node).x)))
    return box.x + 75, box.y + 12, max(40, min(360, box.width - 75 - 320)), max(20, box.height - 24)


def grid_region(app):
    """The pack grid's visible area, in window coordinates: the banners a user sees."""
    grid = app.wait_for("list", "Pack grid")
    box = grid.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return box.x, box.y, box.width, box.height


def main():
    journey.isolate(os.path.join(work, "root"))
    os.environ["MOSSWICK_EXECUTABLE"] = executable
    os.environ["BROWSER"] = os.path.join(source_dir, "tests", "e2e", "journey", "fake_browser.py")
    service = journey.Service()
    origin = service.start()
    results = {kind: [] for kind in kinds}
    blank = []
    try:
        journey.control(origin, "/__control/catalogue/generate", {"count": 100})
        with Desktop(os.path.join(work, "screenshots")) as desktop, open(os.path.join(work, "console.txt"), "w") as console:
            sampler = screen_sampler.Sampler()
            # Sign in once, with the accessibility bus on, to store a token the usual way; the
            # settled home screen gives the title region and its reference pixels.
            walk = journey.Journey(desktop, work, console)
            app = walk.start()
            walk.press(app.wait_for("push button", "Log in with browser"))
            app.wait_for(contains="Ann Editor", timeout=40)
            app.wait_for("list item", timeout=40)
            region = title_region(app)
            grid = grid_region(app)
            window = None
            deadline = time.monotonic() + 10
            while window is None and time.monotonic() < deadline:
                window = sampler.window_of(walk.process.pid)
                time.sleep(0.1)
            if window is None:
                raise RuntimeError("the signed-in window was not found on the X server")
            # What lies past the window's edge (the grid's frame) cannot be read from the server.
            size = window.get_geometry()
            grid = (grid[0], grid[1], min(grid[2], size.width - grid[0]), min(grid[3], size.height - grid[1]))
            targets = [(region, screen_sampler.settled_image(sampler, window, region)),
                       (grid, screen_sampler.settled_image(sampler, window, grid))]
            walk.quit()
            if options.catalogue_delay > 0:
                journey.control(origin, "/__control/faults",
                                {"path": "/plugins-and-packs", "method": "GET", "delayMs": options.catalogue_delay})
            quiet = dict(os.environ)
            quiet.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
            quiet["MOSSWICK_STARTUP_TRACE"] = "1"
            quiet["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true;qt.scenegraph.renderloop=true"
            quiet["QT_MESSAGE_PATTERN"] = "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}"
            # The warm starts share one cache folder, filled by a start that is not measured.
            warm = dict(quiet, XDG_CACHE_HOME=tempfile.mkdtemp(prefix="warm-", dir=work))
            if "warm" in kinds:
                measure_home(warm, sampler, targets, origin)
            for round_number in range(options.runs):
                blank.append(measure_empty(quiet, sampler))
                for kind in kinds:
                    if kind == "cold":
                        environment = dict(quiet, XDG_CACHE_HOME=tempfile.mkdtemp(prefix=f"cold-{round_number}-", dir=work))
                    else:
                        environment = warm
                    results[kind].append(measure_home(environment, sampler, targets, origin))
            sampler.close()
    finally:
        service.stop()
    report(results, blank)


def report(results, blank):
    blank_ms = statistics.median(v[0] for v in blank)
    blank_kib = statistics.median(v[1] for v in blank)
    delay = f"; the catalogue answered {options.catalogue_delay} ms late" if options.catalogue_delay else ""
    print(f"medians of {len(blank)} interleaved rounds{delay}")
    print(f"{'':36}{'legible':>11}{'trace':>12}{'peak memory':>15}{'answered':>12}{'banners':>12}")
    print(f"{'empty Qt Quick window (1st frame)':36}{blank_ms:8.0f} ms{'':12}{blank_kib / 1024:11.0f} MiB")
    for kind, values in results.items():
        legible = statistics.median(v[0] for v in values)
        traced = statistics.median(v[1] for v in values)
        peak = statistics.median(v[2] for v in values)
        answered = statistics.median(v[3] for v in values)
        banners = statistics.median(v[5] for v in values)
        before = sum(1 for v in values if v[0] < v[3])
        print(f"{'Mosswick home, 100 cards, ' + kind:36}{legible:8.0f} ms{traced:9.0f} ms{peak / 1024:11.0f} MiB"
              f"{answered:9.0f} ms{banners:9.0f} ms   (legible before the answer in {before} of {len(values)})")
        print(f"{'  ratio to the empty window':36}{legible / blank_ms:8.2f} x {traced / blank_ms:8.2f} x "
              f"{peak / blank_kib:10.2f} x")
    if options.idle > 0:
        def cores(values, field, which):
            measured = [v[field][which] for v in values if v[field] is not None]
            return statistics.median(measured) if measured else float("nan")
        print(f"CPU at rest over {options.idle:g} s, medians (cores): active / inactive")
        print(f"{'empty Qt Quick window':36}{cores(blank, 2, 0):8.3f} / {cores(blank, 2, 1):.3f}")
        for kind, values in results.items():
            print(f"{'Mosswick home, 100 cards, ' + kind:36}{cores(values, 4, 0):8.3f} / {cores(values, 4, 1):.3f}")


if __name__ == "__main__":
    main()
