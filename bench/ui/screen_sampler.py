"""What a user sees of a window, sampled from the X server (GetImage) every few milliseconds.

A region of a window is "settled" once it matches a reference image of the same region within a
small tolerance: every channel of at most `spread` of the pixels may differ by more than `step`.
Used by the start-up benchmark to tell when the first card's title is legible on screen."""

import time

import numpy
from Xlib import X, display as xdisplay, error as xerror


class Sampler:
    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")

    def close(self):
        self.display.close()

    def window_of(self, pid):
        """The mapped top-level window of process `pid`, or None while it has none."""
        try:
            for window in self.root.query_tree().children:
                prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
                if prop is None or not prop.value or prop.value[0] != pid:
                    continue
                if window.get_attributes().map_state == X.IsViewable:
                    return window
        except xerror.XError:
            pass
        return None

    def grab(self, window, region):
        """The raw pixels of region (x, y, width, height) in window coordinates; None when the
        window cannot be read (not mapped yet, gone)."""
        x, y, width, height = region
        try:
            return window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        except (xerror.XError, AttributeError):
            return None


def matches(image, reference, step=24, spread=0.01):
    """Whether image shows what reference shows: a fade, a shimmer or a missing text differ in far
    more pixels than antialiasing noise does."""
    if image is None or reference is None or len(image) != len(reference):
        return False
    # Four bytes a pixel; the fourth is padding.
    a = numpy.frombuffer(image, dtype=numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    b = numpy.frombuffer(reference, dtype=numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    differing = numpy.count_nonzero((numpy.abs(a - b) > step).any(axis=1))
    return differing <= len(a) * spread


def difference(image, reference):
    """How many pixels differ beyond the tolerance of matches(), and their bounding box."""
    if image is None or reference is None or len(image) != len(reference):
        return "no image"
    a = numpy.frombuffer(image, dtype=numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    b = numpy.frombuffer(reference, dtype=numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    return f"{numpy.count_nonzero((numpy.abs(a - b) > 24).any(axis=1))} of {len(a)} pixels differ"


def settled_image(sampler, window, region, quiet_for=1.5, timeout=30):
    """The region once it has not changed for quiet_for seconds, beyond the tolerance of matches()
    (a small shimmer in a large region stays within it): the settled frame."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        image = sampler.grab(window, region)
        if image is None or not matches(image, last):
            last, since = image, time.monotonic()
        elif image is not None and time.monotonic() - since >= quiet_for:
            return image
        time.sleep(0.05)
    raise TimeoutError(f"the region {region} never settled: {difference(image, last)}")


def first_match(sampler, pid, region, reference, started, period=0.012, timeout=30, exited=lambda: False):
    """Seconds from `started` (time.time()) to the first sample of process pid's window whose
    region matches reference, sampling every `period` seconds; None on time-out."""
    return first_matches(sampler, pid, [(region, reference)], started, period, timeout, exited)[0]


def first_matches(sampler, pid, targets, started, period=0.012, timeout=30, exited=lambda: False):
    """For each (region, reference) of targets, seconds from `started` (time.time()) to the first
    sample of process pid's window in which that region matches its reference, all sampled in one
    loop every `period` seconds until each has matched; None for one that never did."""
    deadline = time.monotonic() + timeout
    window = None
    found = [None] * len(targets)
    next_tick = time.monotonic()
    while time.monotonic() < deadline and not exited() and None in found:
        if window is None:
            window = sampler.window_of(pid)
        if window is not None:
            sampled_at = time.time()
            for index, (region, reference) in enumerate(targets):
                if found[index] is None and matches(sampler.grab(window, region), reference):
                    found[index] = sampled_at - started
        next_tick += period
        pause = next_tick - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        else:
            next_tick = time.monotonic()
    return found
