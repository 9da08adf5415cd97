#!/usr/bin/env python3
"""The Windows program's installer helper mode, run under Wine in a throw-away prefix.

    helper_cases.py EXE PREFIX RUNNER

EXE is the helper build (scripts/windows-helper.sh), PREFIX a folder that is deleted and made
again as a new Wine prefix, RUNNER tests/win32/run_under_wine.sh. Every case starts
"Mosswick.exe --install-helper --mode ..." with Windows paths and checks the exit code, the one
printed line and the files on the Windows side. The cases run in order: the update case works on
what the install case left, the uninstall cases on what the update left.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import threading
import zipfile

EXE, PREFIX, RUNNER = sys.argv[1:4]
PROBE = os.path.join(os.path.dirname(EXE), "reparse_probe.exe")
DRIVE_C = os.path.join(PREFIX, "drive_c")

EXTENSIONS = r"C:\Program Files\Common Files\Adobe\CEP\extensions"
EXTENSIONS_X86 = r"C:\Program Files (x86)\Common Files\Adobe\CEP\extensions"
MEDIACORE = r"C:\Program Files\Adobe\Common\Plug-ins\7.0\MediaCore"
PLUGIN = "com.mosswick.démo"
ARCHIVES = r"C:\users\Public\Downloads"

# Version 1: nested folders, non-ASCII names, an empty folder.
VERSION_1 = {
    f"{PLUGIN}/CSXS/manifest.xml": b"<ExtensionManifest Version=\"1\"/>",
    f"{PLUGIN}/index.html": b"<html>v1</html>",
    f"{PLUGIN}/js/lib/deep/nested/äöü ñ.js": b"// v1",
    f"{PLUGIN}/Ressourcen/日本語/説明.txt": "説明 v1".encode(),
    f"{PLUGIN}/only-in-v1.txt": b"gone after the update",
    f"{PLUGIN}/empty/": None,
}
# Version 2: changed, added and dropped files.
VERSION_2 = {
    f"{PLUGIN}/CSXS/manifest.xml": b"<ExtensionManifest Version=\"2\"/>",
    f"{PLUGIN}/index.html": b"<html>v2</html>",
    f"{PLUGIN}/js/lib/deep/nested/äöü ñ.js": b"// v2",
    f"{PLUGIN}/Ressourcen/日本語/説明.txt": "説明 v2".encode(),
    f"{PLUGIN}/neu/Übersicht.md": b"# v2",
}


def host_path(windows_path):
    """The Linux path of a C: path in the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(DRIVE_C, *[p for p in windows_path[3:].split("\\") if p])


def write_zip(windows_path, entries):
    path = host_path(windows_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries.items():
            if data is None:
                archive.writestr(zipfile.ZipInfo(name), b"")
            else:
                archive.writestr(name, data)
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(windows_path):
    """Every file and folder below a folder, relative, with '/' and a trailing '/' for folders, and
    each file's content."""
    root = host_path(windows_path)
    found = {}
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        for name in folders:
            found[prefix + name + "/"] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[prefix + name] = f.read()
    return found


def expected_tree(entries):
    expected = {}
    for name, data in entries.items():
        pieces = name.rstrip("/").split("/")
        for i in range(1, len(pieces)):
            expected["/".join(pieces[:i]) + "/"] = None
        expected[name] = data if not name.endswith("/") else None
    return expected


def wine_env():
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               WINEARCH="win64")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def start_helper(arguments):
    return subprocess.Popen(["wine", EXE, "--install-helper", *arguments], env=wine_env(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def finish(process):
    out, err = process.communicate(timeout=120)
    return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def run_helper(arguments):
    return finish(start_helper(arguments))


def log_path():
    return host_path(r"C:\ProgramData\Mosswick\Logs\mosswick.log")


def log_lines():
    path = log_path()
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8").splitlines()


# ---- What the cases plant before they run -------------------------------------------------------

def plant_victim():
    """A folder outside the plugin folders that nothing may touch."""
    victim = r"C:\victim"
    os.makedirs(host_path(victim + r"\keep"), exist_ok=True)
    with open(host_path(victim + r"\keep\precious.txt"), "w") as f:
        f.write("precious")


def victim_intact():
    path = host_path(r"C:\victim\keep\precious.txt")
    return os.path.exists(path) and open(path).read() == "precious"


def plant_link_in_target():
    """An extension folder that is a link (Wine makes junctions and symbolic links as Unix links)
    to a folder outside, with a file below it. The case is skipped, and says why, when this Wine
    does not report the link as a reparse point: nothing on Windows could then tell it apart."""
    plant_victim()
    link = host_path(EXTENSIONS + r"\com.link")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(host_path(r"C:\victim"), link)
    probe = subprocess.run(["wine", PROBE, EXTENSIONS + r"\com.link"], env=wine_env(), capture_output=True, text=True)
    seen = probe.stdout.strip()
    if seen != "link":
        os.remove(link)
        return f"this Wine reports a planted link as {seen or probe.returncode!r}, not as a reparse point"
    return None


def link_removed_or_kept():
    """What the link led to stays. The link itself goes on Windows; Wine 8 reports it as a reparse
    point but cannot delete it through a handle opened on the reparse point, so there it stays and
    the helper logs the failure of that one path (as for any path it cannot remove)."""
    link = host_path(EXTENSIONS + r"\com.link")
    if os.path.lexists(link):
        print("     note: Wine kept the link (it cannot delete a reparse point through its own handle)")
        os.remove(link)
    return victim_intact()


def plant_mediacore():
    """MediaCore is shared with other vendors: only the listed file and the folder it leaves empty
    go."""
    for folder in ("Mosswick", "Other vendor"):
        os.makedirs(host_path(MEDIACORE + "\\" + folder), exist_ok=True)
    with open(host_path(MEDIACORE + r"\Mosswick\filter.prm"), "w") as f:
        f.write("ours")
    with open(host_path(MEDIACORE + r"\Other vendor\theirs.prm"), "w") as f:
        f.write("theirs")
    return None


# ---- The table ----------------------------------------------------------------------------------
# name: (arguments, exit code, "out" or "err", the printed line (a regular expression), a check of
# the Windows side afterwards, what to do first).

def install(output, zip_name="v1.zip", digest=True, entries=VERSION_1):
    """Arguments for an install of entries, the archive written when the case runs."""
    def make():
        zip_path = ARCHIVES + "\\" + zip_name
        sha = write_zip(zip_path, entries)
        arguments = ["--mode", "install", "--zip-path", zip_path, "--output-path", output]
        return arguments + (["--sha256", sha] if digest else [])
    return make


def uninstall(*paths):
    return lambda: ["--mode", "uninstall", "--paths", ",".join(paths)]


def plugin_tree(entries):
    def check():
        return tree(EXTENSIONS + "\\" + PLUGIN) == {
            k[len(PLUGIN) + 1:]: v for k, v in expected_tree(entries).items() if k.startswith(PLUGIN + "/") and k != PLUGIN + "/"}
    return check


def extensions_holds(*names):
    return lambda: sorted(os.listdir(host_path(EXTENSIONS))) == sorted(names)


def no_trace_outside():
    return lambda: victim_intact() and not os.path.exists(host_path(EXTENSIONS_X86))


def unchanged_plugin():
    return plugin_tree(VERSION_2)


refused_install = r"Error installing: Refusing to write to .*: "
refused_removal = r"Error uninstalling: Refusing to remove .*: "
ANY = ".*"
CASES = [
    ("install into the extensions folder",
     install(EXTENSIONS), 0, "out", re.escape("Installation completed: " + EXTENSIONS),
     plugin_tree(VERSION_1), None),
    ("update over the installed version (staged swap)",
     install(EXTENSIONS, "v2.zip", entries=VERSION_2), 0, "out", re.escape("Installation completed: " + EXTENSIONS),
     lambda: plugin_tree(VERSION_2)() and extensions_holds(PLUGIN)(), None),
    ("install with a digest that is not the archive's",
     lambda: install(EXTENSIONS, "v1.zip")()[:-1] + ["0" * 64], 1, "err",
     re.escape("Error installing: the archive changed after download"), unchanged_plugin(), None),
    ("install into the (x86) twin of the extensions folder",
     install(EXTENSIONS_X86), 1, "err", refused_install + "it is not the plugin extensions folder" + ANY,
     lambda: unchanged_plugin()() and no_trace_outside()(), plant_victim),
    ("install outside the plugin folder",
     install(r"C:\victim"), 1, "err", refused_install + "it is not the plugin extensions folder" + ANY,
     lambda: victim_intact() and not os.path.exists(host_path(r"C:\victim\\" + PLUGIN)), plant_victim),
    ("install below the extensions folder",
     install(EXTENSIONS + r"\com.other"), 1, "err", refused_install + "it is not the plugin extensions folder" + ANY,
     extensions_holds(PLUGIN), None),
    ("install through ..",
     install(EXTENSIONS + r"\..\extensions"), 1, "err", refused_install + r'it has a "\." or "\.\." piece' + ANY,
     unchanged_plugin(), None),
    ("install to a relative path",
     install(r"Program Files\Common Files\Adobe\CEP\extensions"), 1, "err",
     refused_install + "it is not an absolute path" + ANY, unchanged_plugin(), None),
    ("install to a drive-relative path",
     install(r"C:Program Files\Common Files\Adobe\CEP\extensions"), 1, "err",
     refused_install + "it is not an absolute path" + ANY, unchanged_plugin(), None),
    ("install to a UNC path",
     install(r"\\server\share\Common Files\Adobe\CEP\extensions"), 1, "err",
     refused_install + "it is not the plugin extensions folder" + ANY, unchanged_plugin(), None),
    ("install to an 8.3 short name",
     install(r"C:\PROGRA~1\COMMON~1\Adobe\CEP\EXTENS~1"), 1, "err",
     refused_install + "it has a piece that Windows reads as another name" + ANY, unchanged_plugin(), None),
    ("install to a name with a trailing dot",
     install(EXTENSIONS + "."), 1, "err", refused_install + "it has a piece that Windows reads as another name" + ANY,
     unchanged_plugin(), None),
    ("install to a name with a trailing blank",
     install(EXTENSIONS + " "), 1, "err", refused_install + "it has a piece that Windows reads as another name" + ANY,
     unchanged_plugin(), None),
    ("install to a stream",
     install(EXTENSIONS + ":stream"), 1, "err", refused_install + "it has a piece that Windows reads as another name" + ANY,
     unchanged_plugin(), None),
    ("install of a missing archive",
     lambda: ["--mode", "install", "--zip-path", ARCHIVES + r"\none.zip", "--output-path", EXTENSIONS], 1, "err",
     re.escape("Source ZIP file not found: " + ARCHIVES + r"\none.zip"), unchanged_plugin(), None),
    ("install without an output path",
     lambda: ["--mode", "install", "--zip-path", ARCHIVES + r"\v1.zip"], 1, "err",
     re.escape("Missing --zip-path or --output-path"), unchanged_plugin(), None),
    ("an unknown mode", lambda: ["--mode", "repair"], 1, "err", re.escape("Unknown mode: repair"),
     unchanged_plugin(), None),
    ("uninstall outside the plugin folders",
     uninstall(EXTENSIONS + "\\" + PLUGIN, r"C:\victim\keep"), 1, "err",
     refused_removal + "it lies outside the plugin extensions folder and the MediaCore folder" + ANY,
     lambda: unchanged_plugin()() and victim_intact(), plant_victim),
    ("uninstall of the extensions folder itself",
     uninstall(EXTENSIONS), 1, "err", refused_removal + "it lies outside" + ANY, unchanged_plugin(), None),
    ("uninstall through ..",
     uninstall(EXTENSIONS + "\\" + PLUGIN + r"\..\..\..\..\..\..\victim"), 1, "err",
     refused_removal + r'it has a "\." or "\.\." piece' + ANY, lambda: unchanged_plugin()() and victim_intact(), None),
    ("uninstall of a relative path", uninstall(PLUGIN), 1, "err", refused_removal + "it is not an absolute path" + ANY,
     unchanged_plugin(), None),
    ("uninstall of a drive-relative path",
     uninstall("C:" + EXTENSIONS[3:] + "\\" + PLUGIN), 1, "err", refused_removal + "it is not an absolute path" + ANY,
     unchanged_plugin(), None),
    ("uninstall of a UNC path", uninstall(r"\\server\share\extensions\x"), 1, "err",
     refused_removal + "it lies outside" + ANY, unchanged_plugin(), None),
    ("uninstall of an 8.3 short name", uninstall(EXTENSIONS + r"\COM~1.MOS"), 1, "err",
     refused_removal + "it has a piece that Windows reads as another name" + ANY, unchanged_plugin(), None),
    ("uninstall of a name with a trailing dot", uninstall(EXTENSIONS + "\\" + PLUGIN + "."), 1, "err",
     refused_removal + "it has a piece that Windows reads as another name" + ANY, unchanged_plugin(), None),
    ("uninstall of a name with a trailing blank", uninstall(EXTENSIONS + "\\" + PLUGIN + " "), 1, "err",
     refused_removal + "it has a piece that Windows reads as another name" + ANY, unchanged_plugin(), None),
    ("uninstall of a stream", uninstall(EXTENSIONS + "\\" + PLUGIN + r"\index.html:stream"), 1, "err",
     refused_removal + "it has a piece that Windows reads as another name" + ANY, unchanged_plugin(), None),
    ("uninstall below a link planted in the target",
     uninstall(EXTENSIONS + r"\com.link\keep"), 1, "err", refused_removal + "a folder on its way is a link" + ANY,
     lambda: victim_intact() and unchanged_plugin()(), plant_link_in_target),
    ("uninstall of a link planted in the target never follows it",
     uninstall(EXTENSIONS + r"\com.link"), 0, "out", re.escape("Uninstallation completed"),
     link_removed_or_kept, plant_link_in_target),
    ("uninstall of the recorded folders",
     uninstall(EXTENSIONS + "\\" + PLUGIN, MEDIACORE + r"\Mosswick\filter.prm"), 0, "out",
     re.escape("Uninstallation completed"),
     lambda: extensions_holds()() and os.listdir(host_path(MEDIACORE)) == ["Other vendor"],
     plant_mediacore),
    ("uninstall of paths already gone", uninstall(EXTENSIONS + "\\" + PLUGIN), 0, "out",
     re.escape("Uninstallation completed"), extensions_holds(), None),
    ("uninstall without paths", lambda: ["--mode", "uninstall"], 1, "err", re.escape("Missing --paths"),
     extensions_holds(), None),
]


def check_one_line(stream, pattern, out, err):
    """The helper's outcome is the last line on its stream; all else printed on either stream is the
    log's echo of its warnings and errors. Windows ends lines with CR LF."""
    printed, other = (out, err) if stream == "out" else (err, out)
    lines = printed.splitlines()
    problems = []
    if not lines or not printed.endswith("\n"):
        problems.append(f"expected a line on std{stream}, got {printed!r}")
    elif not re.fullmatch(pattern, lines[-1]):
        problems.append(f"the line {lines[-1]!r} does not match {pattern!r}")
    for line in lines[:-1] + other.splitlines():
        if not ENTRY.match(line):
            problems.append(f"printed besides the outcome, not a log entry: {line!r}")
    return problems


# A log line: an entry's first line, or the error or stack trace line an entry may carry.
ENTRY = re.compile(r"^(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3,6}\] \[(INFO |WARNING|ERROR)\] \[\w+\] "
                   r"|Error: |StackTrace: )")


def concurrent_helpers():
    """Two helpers at once append to the one log: every entry of both is there, whole, one per line."""
    before = len(log_lines())
    first = start_helper(["--mode", "uninstall", "--paths", ",".join(EXTENSIONS + rf"\first.{i}" for i in range(40))])
    second = start_helper(["--mode", "uninstall", "--paths", ",".join(EXTENSIONS + rf"\second.{i}" for i in range(40))])
    results = [None, None]
    threads = [threading.Thread(target=lambda i=i, p=p: results.__setitem__(i, finish(p)))
               for i, p in enumerate((first, second))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    problems = []
    for result in results:
        if result[0] != 0:
            problems.append(f"a helper ended with {result[0]}: {result[1]!r} {result[2]!r}")
    lines = log_lines()[before:]
    for line in lines:
        if not ENTRY.match(line):
            problems.append(f"not a whole entry: {line!r}")
    for who in ("first", "second"):
        for i in range(40):
            wanted = f"Path not found, skipping: {EXTENSIONS}\\{who}.{i}"
            if sum(1 for line in lines if line.endswith(wanted)) != 1:
                problems.append(f"no single entry ends with {wanted!r}")
    started = sum(1 for line in lines if "Running in installer helper mode" in line)
    if started != 2:
        problems.append(f"{started} helper starts logged, expected 2")
    return problems


def batch_install():
    """Several archives in one run: each is installed on its own, a refused one (a digest that is
    not its archive's) stops none of the others and is reported alone on stderr, naming its zip;
    the exit code is 0 only when all went in. The problems found; empty when none."""
    names = [f"com.mosswick.batch{i}" for i in (1, 2, 3)]
    problems = []
    for refused in (None, 1):
        arguments = ["--mode", "install"]
        zips = []
        for i, name in enumerate(names):
            zip_path = ARCHIVES + f"\\batch {name}.zip"
            sha = write_zip(zip_path, {f"{name}/index.html": name.encode(), f"{name}/CSXS/manifest.xml": b"<m/>"})
            zips.append(zip_path)
            arguments += ["--zip-path", zip_path, "--output-path", EXTENSIONS, "--sha256", "0" * 64 if i == refused else sha]
        exit_code, out, err = run_helper(arguments)
        case = "all good" if refused is None else "one refused"
        outcomes = [line for line in out.splitlines() if not ENTRY.match(line)]
        errors = [line for line in err.splitlines() if not ENTRY.match(line)]
        expected_code = 0 if refused is None else 1
        if exit_code != expected_code:
            problems.append(f"{case}: exit code {exit_code}, expected {expected_code}")
        completed = "Installation completed: " + EXTENSIONS
        if outcomes != [completed] * (3 if refused is None else 2):
            problems.append(f"{case}: stdout {outcomes!r}")
        wanted = [] if refused is None else [f"Error installing {zips[refused]}: the archive changed after download"]
        if errors != wanted:
            problems.append(f"{case}: stderr {errors!r}, expected {wanted!r}")
        for i, name in enumerate(names):
            present = tree(EXTENSIONS + "\\" + name) == {"index.html": name.encode(), "CSXS/": None, "CSXS/manifest.xml": b"<m/>"}
            if present != (i != refused):
                problems.append(f"{case}: {name} {'missing' if i != refused else 'installed'}")
            shutil.rmtree(host_path(EXTENSIONS + "\\" + name), ignore_errors=True)
    return problems


def main():
    if not os.path.isfile(EXE) or not os.path.isfile(PROBE):
        print(f"{EXE} or {PROBE} is missing: scripts/windows-helper.sh builds them")
        return 1
    shutil.rmtree(PREFIX, ignore_errors=True)
    subprocess.run(["bash", RUNNER, "setup", PREFIX], check=True)
    failures = 0
    try:
        for name, arguments, code, stream, pattern, check, setup in CASES:
            skip = setup() if setup else None
            if skip:
                print(f"SKIP {name}: {skip}", flush=True)
                continue
            exit_code, out, err = run_helper(arguments())
            problems = []
            if exit_code != code:
                problems.append(f"exit code {exit_code}, expected {code}")
            problems += check_one_line(stream, pattern, out, err)
            if not check():
                problems.append("the files on the Windows side are not as expected")
            print(("FAIL " if problems else "PASS ") + name, flush=True)
            for problem in problems:
                print("     " + problem, flush=True)
            failures += bool(problems)
        problems = batch_install()
        print(("FAIL " if problems else "PASS ") + "several archives in one run", flush=True)
        for problem in problems:
            print("     " + problem, flush=True)
        failures += bool(problems)
        problems = concurrent_helpers()
        print(("FAIL " if problems else "PASS ") + "two helpers at once share the log", flush=True)
        for problem in problems[:20]:
            print("     " + problem, flush=True)
        failures += bool(problems)
    finally:
        subprocess.run(["bash", RUNNER, "stop", PREFIX])
    print(f"{failures} of {len(CASES) + 2} cases failed" if failures else f"all {len(CASES) + 2} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
