"""A headless desktop for driving the real program as a user would: an X server (Xvfb), the
accessibility bus, and helpers that find controls through AT-SPI and press them with real input
events (xdotool). Run inside `dbus-run-session` so the session bus is the test's own."""

import os
import subprocess
import time

import pyatspi


class Desktop:
    def __init__(self, screenshots_dir):
        self.screenshots_dir = screenshots_dir
        os.makedirs(screenshots_dir, exist_ok=True)
        self._xvfb = None
        self._bus = None
        self.display = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets whenever its last client leaves (the accessibility
        # bus launcher's short visit is enough), and a program connecting during that reset fails.
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        os.environ["DISPLAY"] = self.display
        self._wait_for_display()
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        os.environ.pop("QT_QPA_PLATFORM", None)
        self._bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def _wait_for_display(self, timeout=10):
        """Until a client can open the display: a program started too early finds no X server."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._xvfb.poll() is not None:
                raise RuntimeError(f"Xvfb ended before {self.display!r} could be used")
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, check=False)
            if probe.returncode == 0:
                return
            time.sleep(0.1)
        raise TimeoutError(f"the X display {self.display!r} never accepted a client")

    def __exit__(self, *exc):
        for process in (self._bus, self._xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()

    def screenshot(self, name):
        path = os.path.join(self.screenshots_dir, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def click_at(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True)


def _walk(accessible):
    yield accessible
    try:
        count = accessible.childCount
    except Exception:
        return
    for index in range(count):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            yield from _walk(child)


class Application:
    """The accessibility tree of one running application, found by its name."""

    def __init__(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name == name:
                    self.root = app
                    return
            time.sleep(0.2)
        raise TimeoutError(f"no application named {name!r} on the accessibility bus")

    def find_all(self, role=None, name=None, contains=None):
        found = []
        for node in _walk(self.root):
            try:
                node_role, node_name = node.getRoleName(), node.name or ""
            except Exception:
                continue
            if role is not None and node_role != role:
                continue
            if name is not None and node_name != name:
                continue
            if contains is not None and contains not in node_name:
                continue
            if _is_showing(node):
                found.append(node)
        return found

    def wait_for(self, role=None, name=None, contains=None, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.find_all(role, name, contains)
            if found:
                return found[0]
            time.sleep(0.2)
        raise TimeoutError(f"nothing with role={role!r} name={name!r} contains={contains!r} appeared")

    def wait_until_gone(self, role=None, name=None, contains=None, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.find_all(role, name, contains):
                return
            time.sleep(0.2)
        raise TimeoutError(f"role={role!r} name={name!r} contains={contains!r} is still shown")


def find_within(node, role=None, name=None):
    """The first showing descendant of node with the role and name."""
    for child in _walk(node):
        try:
            if (role is None or child.getRoleName() == role) and (name is None or child.name == name) \
                    and _is_showing(child):
                return child
        except Exception:
            continue
    return None


def _is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def centre_of(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def press(desktop, node):
    desktop.click_at(*centre_of(node))
