#!/usr/bin/python3
"""The user's journey through the real program under a headless desktop: sign in through the
browser, see the catalogue, be signed out when the account is deactivated. Controls are found
through the accessibility tree and pressed with real input events; each step leaves a screenshot.
Usage: journey.py MOSSWICK_EXECUTABLE SOURCE_DIR WORK_DIR"""

import json
import os
import re
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Application, Desktop, find_within, press  # noqa: E402

executable, source_dir, work = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []
checks = [0]


def check(condition, text):
    checks[0] += 1
    print(("ok: " if condition else "FAILED: ") + text, flush=True)
    if not condition:
        failures.append(text)


def isolate(root):
    for folder in ("home", "state", "data", "config", "runtime", "appdata", "tmp"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    os.environ.update({
        "HOME": f"{root}/home", "XDG_STATE_HOME": f"{root}/state", "XDG_DATA_HOME": f"{root}/data",
        "XDG_CONFIG_HOME": f"{root}/config", "XDG_RUNTIME_DIR": f"{root}/runtime",
        "APPDATA": f"{root}/appdata", "TMPDIR": f"{root}/tmp",
        "ProgramFiles": f"{root}/Program Files", "ProgramFiles(x86)": f"{root}/Program Files (x86)",
    })


def start_service():
    service = subprocess.Popen(["node", f"{source_dir}/devservice/server.js", "--port", "0"],
                               stdout=subprocess.PIPE, text=True)
    line = service.stdout.readline().strip()
    origin = line.removeprefix("listening on ")
    for variable in ("MOSSWICK_WEB_BASE", "MOSSWICK_API_BASE", "MOSSWICK_IMAGE_BASE"):
        os.environ[variable] = origin
    return service, origin


def control(origin, path, body):
    request = urllib.request.Request(origin + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    return urllib.request.urlopen(request, timeout=10).read()


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.3)
    raise TimeoutError("the expected state did not come")


def main():
    root = os.path.join(work, "root")
    isolate(root)
    console_path = os.path.join(work, "console.txt")
    os.environ["MOSSWICK_EXECUTABLE"] = executable
    os.environ["BROWSER"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_browser.py")
    os.environ["MOSSWICK_E2E_BROWSER_LOG"] = os.path.join(work, "browser.txt")
    service, origin = start_service()
    try:
        with Desktop(os.path.join(work, "screenshots")) as desktop, open(console_path, "w") as console:
            app_process = subprocess.Popen([executable], stdout=console, stderr=subprocess.STDOUT)
            try:
                app = Application("Mosswick")
                # 1. First start without a token: the login screen.
                login = app.wait_for("push button", "Log in with browser")
                desktop.screenshot("01-login")
                check(app.find_all(name="Welcome!") != [], "the login screen welcomes the user")

                # Sign in through the browser: the home screen greets the user and lists the catalogue.
                press(desktop, login)
                app.wait_for(contains="Ann Editor", timeout=40)
                app.wait_for(name="Colour Match Pro", timeout=30)
                desktop.screenshot("02-home")
                check(True, "signing in through the browser leads to the home screen with the catalogue")

                # 2. Install a pack: its files land under TallowMereData and the record names it.
                record_path = os.path.join(root, "appdata", "TallowMere", "installed_plugins.json")
                pack = app.wait_for("list item", "Cinematic LUTs")
                press(desktop, find_within(pack, "push button", "Install"))
                wait_until(lambda: find_within(pack, "push button", "Uninstall") is not None, 60)
                desktop.screenshot("03-pack-installed")
                packs_folder = os.path.join(root, "appdata", "TallowMereData")
                check(os.path.isdir(packs_folder) and os.listdir(packs_folder) != [], "the pack's files are installed")
                record = json.load(open(record_path, encoding="utf-8"))
                check("pack-201" in record, "the record holds the installed pack")

                # A plugin goes under Program Files through the elevated helper.
                plugin = app.wait_for("list item", "Colour Match Pro")
                press(desktop, find_within(plugin, "push button", "Install"))
                wait_until(lambda: find_within(plugin, "push button", "Uninstall") is not None, 60)
                desktop.screenshot("04-plugin-installed")
                extensions = os.path.join(root, "Program Files", "Common Files", "Adobe", "CEP", "extensions")
                check(os.path.isdir(os.path.join(extensions, "com.example.colormatch")),
                      "the plugin is installed under Program Files")
                record = json.load(open(record_path, encoding="utf-8"))
                check("plugin-101" in record, "the record holds the installed plugin")

                # Uninstalling the pack removes its files and its record entry.
                press(desktop, find_within(pack, "push button", "Uninstall"))
                wait_until(lambda: find_within(pack, "push button", "Install") is not None, 60)
                record = json.load(open(record_path, encoding="utf-8"))
                check("pack-201" not in record, "uninstalling the pack drops its record entry")

                # 5. The account is deactivated on the service: back to the login screen.
                control(origin, "/__control/users/deactivate", {"email": "ann@example.com"})
                app.wait_for("push button", "Log in with browser", timeout=30)
                desktop.screenshot("05-deactivated")
                check(True, "a deactivated account is signed out")
            finally:
                app_process.terminate()
                try:
                    app_process.wait(10)
                except subprocess.TimeoutExpired:
                    app_process.kill()
    finally:
        service.terminate()
        service.wait(10)

    # 8. No token or authorization code reached the console or the log.
    output = open(console_path, encoding="utf-8", errors="replace").read()
    log_path = os.path.join(root, "state", "Mosswick", "Logs", "mosswick.log")
    log = open(log_path, encoding="utf-8", errors="replace").read() if os.path.exists(log_path) else ""
    for name, text in (("console", output), ("log", log)):
        check(not re.search(r"eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}", text), f"no access token in the {name}")
        check("code=" not in text, f"no authorization code in the {name}")
    print(f"{checks[0] - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
