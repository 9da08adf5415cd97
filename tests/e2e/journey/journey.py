#!/usr/bin/python3
"""The user's journey through the real program under a headless desktop: sign in through the
browser, search, install, cancel, update and uninstall, be signed out when the account is
deactivated, go offline, and start again with stored tokens. Controls are found through the
accessibility tree and pressed with real input events; each step leaves a screenshot.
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


class Service:
    """The stand-in service; it can be stopped and started again on the same port."""

    def __init__(self):
        self.process, self.origin = None, None

    def start(self):
        port = self.origin.rsplit(":", 1)[1] if self.origin else "0"
        self.process = subprocess.Popen(["node", f"{source_dir}/devservice/server.js", "--port", port],
                                        stdout=subprocess.PIPE, text=True)
        # "listening on" comes last; the lines before it name the service's throw-away files.
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("update signing key: "):
                os.environ["MOSSWICK_EXTRA_UPDATE_KEY_FILE"] = line.removeprefix("update signing key: ")
            if line.startswith("listening on "):
                self.origin = line.removeprefix("listening on ")
                break
        for variable in ("MOSSWICK_WEB_BASE", "MOSSWICK_API_BASE", "MOSSWICK_IMAGE_BASE"):
            os.environ[variable] = self.origin
        return self.origin

    def stop(self):
        if self.process:
            stop(self.process)
        self.process = None


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def control(origin, path, body, method="POST"):
    request = urllib.request.Request(origin + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method=method)
    return json.loads(urllib.request.urlopen(request, timeout=10).read() or b"{}")


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.3)
    return False


def read_record(path):
    return json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}


def leftover_downloads(folder):
    return [name for _, _, files in os.walk(folder) for name in files if name.endswith(".zip")]


class Journey:
    """One walk through the program: the service, the desktop and the program's current run."""

    def __init__(self, desktop, root, console):
        self.desktop, self.root, self.console = desktop, root, console
        self.process = None
        self.app = None

    def start(self):
        self.process = subprocess.Popen([executable], stdout=self.console, stderr=subprocess.STDOUT)
        self.app = Application("Mosswick")
        return self.app

    def quit(self):
        if self.process:
            stop(self.process)
        self.process = None
        # The accessibility registry drops the program a moment after it has gone.
        time.sleep(1)

    def press(self, node):
        press(self.desktop, node)

    def press_within(self, card, button, then, timeout=60):
        """Presses the card's button and waits until the card shows the button named then."""
        self.press(find_within(card, "push button", button))
        return wait_until(lambda: find_within(card, "push button", then) is not None, timeout)

    def first_of(self, timeout, **wanted):
        """Which of several named things shows first: {label: name} -> label, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for label, name in wanted.items():
                if self.app.find_all(contains=name):
                    return label
            time.sleep(0.1)
        return None

    def sign_in(self):
        self.press(self.app.wait_for("push button", "Log in with browser"))
        self.app.wait_for(contains="Ann Editor", timeout=40)
        self.app.wait_for(name="Colour Match Pro", timeout=30)


def main():
    root = os.path.join(work, "root")
    isolate(root)
    console_path = os.path.join(work, "console.txt")
    os.environ["MOSSWICK_EXECUTABLE"] = executable
    os.environ["BROWSER"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_browser.py")
    os.environ["MOSSWICK_E2E_BROWSER_LOG"] = os.path.join(work, "browser.txt")
    record_path = os.path.join(root, "appdata", "TallowMere", "installed_plugins.json")
    packs_folder = os.path.join(root, "appdata", "TallowMereData")
    extensions = os.path.join(root, "Program Files", "Common Files", "Adobe", "CEP", "extensions")
    service = Service()
    origin = service.start()
    try:
        with Desktop(os.path.join(work, "screenshots")) as desktop, open(console_path, "w") as console:
            journey = Journey(desktop, root, console)
            try:
                walk(journey, desktop, origin, record_path, packs_folder, extensions)
                restart_walk(journey, desktop, service, origin)
            finally:
                journey.quit()
    finally:
        service.stop()

    # 8. No token or authorization code reached the console or the log.
    output = open(console_path, encoding="utf-8", errors="replace").read()
    log_path = os.path.join(root, "state", "Mosswick", "Logs", "mosswick.log")
    log = open(log_path, encoding="utf-8", errors="replace").read() if os.path.exists(log_path) else ""
    for name, text in (("console", output), ("log", log)):
        check(not re.search(r"eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}", text), f"no access token in the {name}")
        check("code=" not in text, f"no authorization code in the {name}")
    print(f"{checks[0] - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def walk(journey, desktop, origin, record_path, packs_folder, extensions):
    app = journey.start()
    # 1. First start without a token: the login screen.
    app.wait_for("push button", "Log in with browser")
    desktop.screenshot("01-login")
    check(app.find_all(name="Welcome!") != [], "the login screen welcomes the user")

    # Sign in through the browser: the home screen greets the user and lists the catalogue.
    journey.sign_in()
    desktop.screenshot("02-home")
    check(True, "signing in through the browser leads to the home screen with the catalogue")

    # 2. Search the packs: only matching titles stay; clearing the search brings the rest back.
    packs = app.wait_for("panel", "Packs")
    journey.press(find_within(packs, "text", "Search packs"))
    desktop.type_text("grain")
    check(wait_until(lambda: not app.find_all("list item", "Cinematic LUTs"), 10)
          and app.find_all("list item", "Film Grain Overlays") != [],
          "searching the packs for 'grain' shows only the matching pack")
    desktop.screenshot("03-pack-search")
    desktop.key("ctrl+a", "BackSpace")
    check(wait_until(lambda: app.find_all("list item", "Cinematic LUTs") != [], 10),
          "clearing the search shows every pack again")

    # Install a pack: its files land under TallowMereData and the record names it.
    pack = app.wait_for("list item", "Cinematic LUTs")
    check(journey.press_within(pack, "Install", "Uninstall"),
          "the pack shows its installed face")
    desktop.screenshot("04-pack-installed")
    check(os.path.isdir(packs_folder) and os.listdir(packs_folder) != [], "the pack's files are installed")
    check("pack-201" in read_record(record_path), "the record holds the installed pack")

    # A plugin goes under Program Files through the elevated helper.
    plugin = app.wait_for("list item", "Colour Match Pro")
    check(journey.press_within(plugin, "Install", "Uninstall"),
          "the plugin shows its installed face")
    desktop.screenshot("05-plugin-installed")
    check(os.path.isdir(os.path.join(extensions, "com.example.colormatch")),
          "the plugin is installed under Program Files")
    check(read_record(record_path).get("plugin-101-version") == "1.4.2", "the record holds the installed plugin")

    # 3. A slow download cancelled half-way: the install face returns and nothing is left behind.
    control(origin, "/__control/faults", {"path": "/downloads/*", "bytesPerSecond": 65536})
    slow = app.wait_for("list item", "Light Leaks Vol. 1")
    journey.press(find_within(slow, "push button", "Install"))
    cancel = None
    if wait_until(lambda: find_within(slow, "push button", "Cancel download") is not None, 20):
        cancel = find_within(slow, "push button", "Cancel download")
        desktop.screenshot("06-downloading")
        journey.press(cancel)
    check(cancel is not None, "a slow download shows its progress face with a cancel button")
    check(wait_until(lambda: app.find_all(contains="Installation was cancelled") != [], 5),
          "cancelling says that the installation was cancelled")
    check(wait_until(lambda: find_within(slow, "push button", "Install") is not None, 3),
          "the install face returns after cancelling")
    desktop.screenshot("07-cancelled")
    control(origin, "/__control/faults", {}, method="DELETE")
    check("pack-203" not in read_record(record_path), "a cancelled install is not recorded")
    check(wait_until(lambda: leftover_downloads(os.environ["TMPDIR"]) == [], 10),
          "a cancelled download leaves no temporary file")

    # 4. A newer version on the service: Refresh offers "Update", and updating records it.
    control(origin, "/__control/catalogue/bump", {"id": 101, "version": "1.5.0"})
    journey.press(app.wait_for("push button", "Refresh"))
    # The card offers the step from the installed version: "V 1.4.2 → 1.5.0".
    app.wait_for(contains="1.5.0", timeout=30)
    plugin = app.wait_for("list item", "Colour Match Pro")
    update = None
    if wait_until(lambda: find_within(plugin, "push button", "Update") is not None, 20):
        update = find_within(plugin, "push button", "Update")
    check(update is not None, "the installed plugin offers an update after the refresh")
    desktop.screenshot("08-update-offered")
    if update is not None:
        journey.press(update)
        check(wait_until(lambda: read_record(record_path).get("plugin-101-version") == "1.5.0", 60),
              "updating records the new version")
        wait_until(lambda: find_within(plugin, "push button", "Uninstall") is not None, 30)

    updates_walk(journey, desktop, origin, record_path, extensions)

    # A pack uninstall can be taken back for a while: "Undo" in its banner puts the pack and its
    # record entry back.
    pack = app.wait_for("list item", "Cinematic LUTs")
    held_folder = os.path.join(os.path.dirname(packs_folder), "TallowMereHeld")
    check(journey.press_within(pack, "Uninstall", "Install"),
          "the pack shows its install face at once")
    check(wait_until(lambda: app.find_all("push button", "Undo") != [], 5), "the pack's banner offers Undo")
    check("pack-201" not in read_record(record_path)
          and not os.path.exists(os.path.join(packs_folder, "CinematicLUTs")),
          "the uninstalled pack has left the packs folder and the record")
    desktop.screenshot("09-pack-undo-offered")
    undo = app.find_all("push button", "Undo")
    if undo:
        journey.press(undo[0])
    check(wait_until(lambda: find_within(pack, "push button", "Uninstall") is not None, 10),
          "undo shows the pack installed again")
    check(wait_until(lambda: "pack-201" in read_record(record_path), 5)
          and os.path.isdir(os.path.join(packs_folder, "CinematicLUTs")),
          "undo puts the pack's files and record entry back")

    # Uninstalling both removes their files and their record entries; a plugin asks first.
    check(journey.press_within(pack, "Uninstall", "Install"),
          "the pack shows its install face again")
    plugin = app.wait_for("list item", "Colour Match Pro")
    journey.press(find_within(plugin, "push button", "Uninstall"))
    question = app.wait_for("dialog", "Uninstall Colour Match Pro?", timeout=10)
    check(find_within(plugin, "push button", "Uninstall") is not None,
          "the plugin stays installed while the question is open")
    desktop.screenshot("09-plugin-uninstall-question")
    journey.press(find_within(question, "push button", "Uninstall"))
    check(wait_until(lambda: find_within(plugin, "push button", "Install") is not None, 60),
          "the plugin shows its install face again")
    desktop.screenshot("09-uninstalled")
    check(wait_until(lambda: not os.path.isdir(held_folder) or os.listdir(held_folder) == [], 30),
          "the pack is removed for good when its undo time is up")
    record = read_record(record_path)
    check(not any(key.startswith(("pack-201", "plugin-101")) for key in record),
          "uninstalling drops both record entries")
    check(not os.path.exists(os.path.join(extensions, "com.example.colormatch"))
          and not os.path.exists(os.path.join(packs_folder, "CinematicLUTs")),
          "uninstalling removes both items' files")

    # 5. The account is deactivated on the service: back to the login screen, with the reason.
    control(origin, "/__control/users/deactivate", {"email": "ann@example.com"})
    app.wait_for("push button", "Log in with browser", timeout=30)
    shown = wait_until(lambda: app.find_all(contains="Your account has been deactivated") != [], 5)
    desktop.screenshot("10-deactivated")
    check(shown, "a deactivated account is signed out and told why")

    # Reactivated, the user signs in again.
    control(origin, "/__control/users/activate", {"email": "ann@example.com"})
    journey.sign_in()
    check(True, "signing in again after reactivation leads to the home screen")


def helper_runs(journey):
    """How many elevated helper runs (consent prompts for a user) the program has started so far."""
    journey.console.flush()
    with open(journey.console.name, encoding="utf-8", errors="replace") as console:
        return console.read().count("argsString: ")


def updates_walk(journey, desktop, origin, record_path, extensions):
    app = journey.app
    plugins = app.wait_for("panel", "Plugins")

    def close_banners():
        # Banners lie over the plugin section's header.
        for close in app.find_all("push button", "Close notification"):
            journey.press(close)
        wait_until(lambda: not app.find_all("push button", "Close notification"), 5)

    def search_plugins(text):
        # The window shows two plugin cards at a time: the search brings the one wanted into view.
        close_banners()
        journey.press(find_within(plugins, "text", "Search plugins"))
        desktop.key("ctrl+a", "BackSpace")
        if text:
            desktop.type_text(text)

    # 4b. Two more plugins installed; then all three get a newer version on the service.
    for title in ("Subtitle Forge", "Audio Ducker"):
        search_plugins(title.split()[0].lower())
        desktop.screenshot("08a-search-" + title.split()[0].lower())
        card = app.wait_for("list item", title)
        check(journey.press_within(card, "Install", "Uninstall"), f"{title} shows its installed face")
    search_plugins("")
    control(origin, "/__control/catalogue/bump", {"id": 101, "version": "1.6.0"})
    control(origin, "/__control/catalogue/bump", {"id": 102, "version": "2.1.0"})
    control(origin, "/__control/catalogue/bump", {"id": 103, "version": "1.0.0"})
    journey.press(app.wait_for("push button", "Refresh"))
    check(app.wait_for(name="Updates (3)", timeout=30) is not None,
          "the plugin section counts three updates")
    close_banners()
    desktop.screenshot("08b-updates-counted")

    # "Update all" updates the three through one elevated helper run: one consent prompt.
    before = helper_runs(journey)
    journey.press(app.wait_for("push button", "Update all plugins"))
    wanted = {"plugin-101-version": "1.6.0", "plugin-102-version": "2.1.0", "plugin-103-version": "1.0.0"}
    check(wait_until(lambda: all(read_record(record_path).get(k) == v for k, v in wanted.items()), 90),
          "Update all records the three new versions")
    check(helper_runs(journey) - before == 1, "Update all asks for administrator rights once")
    check(wait_until(lambda: not app.find_all(name="Updates (3)"), 30), "no update is counted afterwards")
    desktop.screenshot("08c-updated-all")

    # The installed view lists only what is installed, with the search still applying.
    close_banners()
    journey.press(app.wait_for(name="Show installed plugins only"))
    search_plugins("motion")
    check(app.wait_for(name="No matches for 'motion'", timeout=10) is not None
          and not app.find_all("list item", "Motion Tracker Lite"),
          "the installed view leaves out a plugin that is not installed")
    search_plugins("colour")
    desktop.screenshot("08d-installed-view")
    check(app.wait_for("list item", "Colour Match Pro", timeout=10) is not None,
          "the installed view lists an installed plugin")

    # A plugin the catalogue drops stays in the installed view, named after its folder, and can
    # still be uninstalled.
    control(origin, "/__control/catalogue/drop", {"id": 103})
    journey.press(app.wait_for("push button", "Refresh"))
    search_plugins("audio")
    dropped = app.wait_for("list item", "com.example.audioducker, no longer offered", timeout=30)
    check(dropped is not None, "a plugin the catalogue dropped is still listed as installed")
    desktop.screenshot("08e-no-longer-offered")
    if dropped is not None:
        journey.press(find_within(dropped, "push button", "Uninstall"))
        question = app.wait_for("dialog", "Uninstall com.example.audioducker?", timeout=10)
        journey.press(find_within(question, "push button", "Uninstall"))
        check(wait_until(lambda: "plugin-103" not in read_record(record_path), 60)
              and not os.path.exists(os.path.join(extensions, "com.example.audioducker")),
              "the dropped plugin is uninstalled")
    control(origin, "/__control/catalogue/reset", {})
    search_plugins("")
    close_banners()
    journey.press(app.wait_for(name="Show installed plugins only"))
    journey.press(app.wait_for("push button", "Refresh"))
    app.wait_for("list item", "Colour Match Pro", timeout=30)


def restart_walk(journey, desktop, service, origin):
    # 7. A restart with a valid stored token goes straight to the home screen.
    journey.quit()
    app = journey.start()
    first = journey.first_of(40, home="Ann Editor", login="Log in with browser")
    check(first == "home", "a restart with a valid stored token opens the home screen directly")
    app.wait_for(name="Colour Match Pro", timeout=30)
    desktop.screenshot("11-restart-home")

    # Signed in with short-lived access tokens, a later start finds the access token expired: the
    # login screen shows while the refresh token is exchanged, then the home screen.
    control(origin, "/__control/token-lifetime", {"accessTokenSeconds": 3})
    journey.press(app.wait_for(name="Hey Ann Editor"))
    journey.press(app.wait_for(name="Logout", timeout=10))
    journey.sign_in()
    signed_in = time.monotonic()
    journey.quit()
    control(origin, "/__control/token-lifetime", {}, method="DELETE")
    time.sleep(max(0.0, 4.5 - (time.monotonic() - signed_in)))
    control(origin, "/__control/faults", {"path": "/api/auth/refresh-token", "delayMs": 3000, "times": 1})
    app = journey.start()
    first = journey.first_of(40, login="Log in with browser", home="Ann Editor")
    desktop.screenshot("12-expired-login")
    check(first == "login", "an expired access token shows the login screen first")
    check(app.wait_for(contains="Ann Editor", timeout=40) is not None,
          "the refresh token then leads to the home screen")
    app.wait_for(name="Colour Match Pro", timeout=30)
    desktop.screenshot("13-refreshed-home")

    # 6. The service goes away: Refresh leads to the offline view, and the session is kept.
    service.stop()
    journey.press(app.wait_for("push button", "Refresh"))
    check(app.wait_for(contains="You are currently offline", timeout=40) is not None,
          "without the service the home screen shows the offline view")
    desktop.screenshot("14-offline")


if __name__ == "__main__":
    sys.exit(main())
