"""Key to picture: from a key going down (or up) on the X server to the window
showing what the game made of it.

A reusable module. Keys go in through XTEST on a connection of our own (as a real
keyboard's do: to the window with the keyboard focus), each at a random moment,
so that the key's phase against the board's ticks is random; the window is
polled with XGetImage of a small block (harness.PixelReader) until a predicate of
the block's colours holds. A figure is the time from just before the key event is
sent to the end of the first read that shows the change, so it includes one X
round trip on each side and never flatters.

    with harness.Session(program, ["0"], cwd=scratch, screen="1920x1080") as game:
        keys = XTestKeys(game.xserver.display)
        press, release = press_and_release(game, keys, "Right", points,
                                           shows_pressed, shows_released, count=80)
        print(summary_line("press", press, GOALS))

Run as a program it measures the board's test program (tests/e2e/test_rom.py),
whose main loop copies input port 1 into video RAM at once, under a private
1920x1080 Xvfb with no window manager (a 672x768 window, scale 3):

    python3 bench/e2e/key_to_picture.py [build/vexmoor] [--count N]
"""

from __future__ import annotations

import argparse
import ctypes
import ctypes.util
import random
import shutil
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402
import test_rom  # noqa: E402

SCREEN = "1920x1080"
KEY = "Right"
# Goals, printed beside the figures (ms).
MEDIAN_GOAL_MS = 5.0
P95_GOAL_MS = 10.0
# The moment of each key: a random wait of this many seconds after the last change
# was seen, so the key falls anywhere between two ticks.
GAP_SECONDS = (0.08, 0.25)
TIMEOUT_SECONDS = 1.0  # a key whose change has not shown by then counts as missed


class XTestKeys:
    """Key events through the XTEST extension, on a connection of our own."""

    def __init__(self, display: str):
        self.x11 = harness._x11()
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = harness._open_display(display)

    def keycode(self, key: str) -> int:
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(key.encode()))
        if not code:
            raise harness.HarnessError(f"no keycode for {key}")
        return code

    def send(self, key: str, down: bool) -> float:
        """Sends the event; returns the monotonic time just before it was sent."""
        code = self.keycode(key)
        sent = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)
        return sent

    def close(self):
        if self.dpy:
            self.x11.XSync(self.dpy, 0)
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


def wait_for_colours(reader: harness.PixelReader, window: int, points, predicate,
                     timeout: float = TIMEOUT_SECONDS) -> float | None:
    """Polls `points` of `window` until `predicate(colours)` holds; returns the
    monotonic time at the end of the read that showed it, or None on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        colours = reader.read(window, points)
        done = time.monotonic()
        if colours is not None and predicate(colours):
            return done
    return None


def press_and_release(game: harness.Session, keys: XTestKeys, key: str, points,
                      shows_pressed, shows_released, count: int = 80,
                      gap: tuple[float, float] = GAP_SECONDS, seed: int | None = None):
    """`count` presses and releases of `key`, each at a random moment; returns the
    lists of press and release latencies in ms (a missed one is left out and
    counted in the third value)."""
    rng = random.Random(seed)
    reader = harness.PixelReader(game.xserver.display)
    press, release, missed = [], [], 0
    try:
        if wait_for_colours(reader, game.window, points, shows_released, 5.0) is None:
            raise harness.HarnessError("the window never showed the key up")
        for _ in range(count):
            for down, predicate, figures in ((True, shows_pressed, press), (False, shows_released, release)):
                time.sleep(rng.uniform(*gap))
                sent = keys.send(key, down)
                seen = wait_for_colours(reader, game.window, points, predicate)
                if seen is None:
                    missed += 1
                    # Back to a known state before the next key.
                    keys.send(key, False)
                    wait_for_colours(reader, game.window, points, shows_released, 5.0)
                    break
                figures.append(1000.0 * (seen - sent))
    finally:
        keys.send(key, False)
        reader.close()
    return press, release, missed


def percentile(values, fraction: float) -> float:
    """The value below which `fraction` of `values` lie (nearest rank)."""
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, round(fraction * (len(ordered) - 1))))
    return ordered[rank]


def summary_line(name: str, figures, median_goal: float = MEDIAN_GOAL_MS,
                 p95_goal: float = P95_GOAL_MS) -> str:
    if not figures:
        return f"{name:<8} no figures"
    median, p95 = percentile(figures, 0.5), percentile(figures, 0.95)
    return (f"{name:<8} median {median:6.2f} ms, p95 {p95:6.2f} ms, max {max(figures):6.2f} ms, "
            f"min {min(figures):5.2f} ms over {len(figures)}   "
            f"(goal: median <= {median_goal:g}, p95 <= {p95_goal:g}: "
            f"{'met' if median <= median_goal and p95 <= p95_goal else 'NOT met'})")


def shows_idle_port(colours) -> bool:
    """Whether the echo's eight pixels show input port 1 with no key down (0x81)."""
    dark = colours[1]
    return (colours[0] != dark and colours[7] != dark and colours[0] == colours[7]
            and all(c == dark for c in colours[1:7]))


def byte_points(address: int, scale: int):
    """The window pixels of the video byte at `address` (the test program's copy
    of input port 1, its counts), bit 0 first."""
    o = address - 0x2400
    x, i = o // 32, o % 32
    return [(x * scale, (255 - (8 * i + j)) * scale) for j in range(8)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", nargs="?", default=str(ROOT / "build" / "vexmoor"))
    parser.add_argument("--count", type=int, default=80)
    args = parser.parse_args()
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-keys-"))
    print(f"Key to picture, {args.count} presses and releases of {KEY} through XTEST, X screen {SCREEN}, "
          f"the test program's copy of input port 1")
    try:
        harness.lay_out_rom_set(scratch, 0, test_rom.image())
        with harness.Session(args.program, ["0"], cwd=scratch, screen=SCREEN) as game:
            scale = game.window_frame().height // harness.PICTURE_HEIGHT
            points = byte_points(test_rom.PORT1_ECHO, scale)
            reader = harness.PixelReader(game.xserver.display)
            # The game's first frames may not have drawn the echo yet: the idle
            # port reads 0x81 (bits 0 and 7 lit, the rest dark).
            idle = wait_for_colours(reader, game.window, points, shows_idle_port, 5.0)
            baseline = reader.read(game.window, points)
            reader.close()
            if idle is None or baseline is None:
                raise harness.HarnessError("cannot read the window")
            keys = XTestKeys(game.xserver.display)
            try:
                press, release, missed = press_and_release(
                    game, keys, KEY, points, lambda c: c != baseline, lambda c: c == baseline, args.count)
            finally:
                keys.close()
            game.press("Escape")
            game.wait_exit(10)
        print(summary_line("press", press))
        print(summary_line("release", release))
        if missed:
            print(f"missed   {missed} key events showed nothing within {TIMEOUT_SECONDS:g} s")
    finally:
        shutil.rmtree(scratch, True)


if __name__ == "__main__":
    main()
