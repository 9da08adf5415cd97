#!/usr/bin/env python3
"""Draws the program's structure from its own #include lines and fails on a wrong arrow.

    scripts/check_layers.py [SOURCE_DIR]     (default: the clone this script lies in)

An area is a folder: app/core/<area>, app/config, app/features/<feature>, app/shared, app/pages,
app/theme, the application entry (the files directly in app/), app/gallery, host, win32. Every
area has a layer; an area may include its own layer and those below, never one above, and the
areas of one layer may include each other only as long as no cycle forms. The layers, from the
bottom up:

  0  win32            plain C++ on the Win32 API: the Windows SDK only
  1  core, utils      the error hierarchy (core/errors.h) and generic helpers: Qt Core, no OS calls
  2  platform         what the operating system gives, behind interfaces; the only area of the
                      application that reaches win32/ (its backends are chosen at compile time)
  3  config           folders, addresses and the environment rules behind them (read through the
                      platform, so it sits above it)
  4  log, seams       the application log; what the services tell the user interface
  5  net              HTTP: the client, replies, streaming downloads, trust
  6  catalogue,       the catalogue's records and its stored copy; the installed-items record;
     record, socketio the account's live connection
  7  auth, install    the session and the calls made in its name; downloading, unpacking and
                      the installer helper with its elevation
  8  uninstall,       removing installed items; the application's own updates
     updater
  9  jobs             one item's install, update and removal as a job with a state (the card's
                      control in the user interface is its QML side)
 10  UI               app/shared, app/theme, app/features/*, app/pages (the QML module)
 11  entry, gallery   app/*.cpp (the two run modes, start-up) and the component gallery
 12  host             the executable; may use the entry, the services and win32, never the
                      user interface's own folders

Only includes that name a file of the tree count (Qt, the libraries and generated headers are
not areas). Tests and benchmarks stand above everything and are not checked.
"""

import os
import re
import sys
from collections import defaultdict

LAYERS = [
    ("win32",),
    ("core", "core/utils"),
    ("core/platform",),
    ("config",),
    ("core/log", "core/seams"),
    ("core/net",),
    ("core/catalogue", "core/record", "core/socketio"),
    ("core/auth", "core/install"),
    ("core/uninstall", "core/updater"),
    ("core/jobs",),
    ("ui",),
    ("entry", "gallery"),
    ("host",),
]
UI_FOLDERS = ("shared", "theme", "pages", "features")
# Who may include win32/ besides win32 itself.
WIN32_USERS = {"core/platform", "host"}
# The host starts the application through its entry, never through a screen or component.
HOST_FORBIDDEN = {"ui"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def area_of(path):
    """The area of a file (a path relative to the source folder), or None outside the program."""
    parts = path.split("/")
    top = parts[0]
    if top in ("win32", "host"):
        return top
    if top != "app" or len(parts) < 2:
        return None
    if len(parts) == 2:
        return "entry"
    second = parts[1]
    if second == "core":
        return "core" if len(parts) == 3 else "core/" + parts[2]
    if second in UI_FOLDERS:
        return "ui:" + ("/".join(parts[1:3]) if second == "features" else second)
    return second  # config, gallery


def layer_of(area):
    key = "ui" if area.startswith("ui:") else area
    for rank, members in enumerate(LAYERS):
        if key in members:
            return rank
    return None


def program_files(root):
    files = []
    for top in ("app", "host", "win32"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(files)


def resolve(include, source, known, by_name):
    here = os.path.dirname(source)
    for candidate in (os.path.normpath(os.path.join(here, include)), "app/" + include, include):
        candidate = candidate.replace(os.sep, "/")
        if candidate in known:
            return candidate
    # A bare name from another folder (the QML type registrations include headers that way).
    matches = by_name.get(os.path.basename(include), [])
    return matches[0] if len(matches) == 1 and "/" not in include else None


def strongly_connected(nodes, edges):
    """Tarjan's algorithm: the groups of areas that reach each other."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return groups


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = program_files(root)
    known = set(files)
    by_name = defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)

    edges = defaultdict(set)
    witnesses = defaultdict(list)
    problems = []
    for source in files:
        source_area = area_of(source)
        if source_area is None:
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), source, known, by_name)
                target_area = area_of(target) if target else None
                if target_area is None or target_area == source_area:
                    continue
                where = f"{source}:{number}: includes {match.group(1)}"
                edges[source_area].add(target_area)
                witnesses[(source_area, target_area)].append(where)
                source_layer, target_layer = layer_of(source_area), layer_of(target_area)
                if source_layer is None or target_layer is None:
                    problems.append(f"{where} ({source_area} -> {target_area}: an area with no layer)")
                elif target_layer > source_layer:
                    problems.append(f"{where} (upward: {source_area} is below {target_area})")
                if target_area == "win32" and source_area not in WIN32_USERS:
                    problems.append(f"{where} (win32/ is reached only through core/platform)")
                if source_area == "host" and layer_of(target_area) == layer_of("ui") and "ui" in HOST_FORBIDDEN:
                    problems.append(f"{where} (the host reaches the user interface only through the entry)")

    for group in strongly_connected(set(edges) | {t for ts in edges.values() for t in ts}, edges):
        members = set(group)
        lines = [f"cycle between {', '.join(group)}:"]
        for (source_area, target_area), where in sorted(witnesses.items()):
            if source_area in members and target_area in members:
                lines += [f"    {line}" for line in where]
        problems.append("\n".join(lines))

    if problems:
        for problem in problems:
            print(problem)
        print(f"FAILED: {len(problems)} include(s) break the layers (scripts/check_layers.py tells the order)")
        return 1
    areas = len(set(edges) | {t for ts in edges.values() for t in ts})
    print(f"{len(files)} files in {areas} areas: no cycle, no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
