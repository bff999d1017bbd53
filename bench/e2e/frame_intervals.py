"""Frame intervals on the screen: how evenly the board's frames reach the window.

Under a private 1920x1080 Xvfb with no window manager (a 672x768 window, scale 3)
the program runs the board's test program (tests/e2e/test_rom.py), which counts
its RST 08h interrupts, one a frame, into a video byte. That byte's 3x24 block of
the window is read with XGetImage as fast as the X server answers, for SECONDS;
each change of the count is a frame shown, stamped with the end of the read that
first showed it. The figures are the intervals between those stamps.

    python3 bench/e2e/frame_intervals.py [build/vexmoor]
"""

import shutil
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "e2e"))

import harness  # noqa: E402
import key_to_picture  # noqa: E402
import test_rom  # noqa: E402

SCREEN = "1920x1080"
SECONDS = 10.0
SETTLE_SECONDS = 1.0
FRAME_MS = 1000.0 / 60.0
TOLERANCE_MS = 1.5


def frame_stamps(game: harness.Session, seconds: float):
    """The monotonic times at which the shown count changed, and how many reads."""
    scale = game.window_frame().height // harness.PICTURE_HEIGHT
    points = key_to_picture.byte_points(test_rom.COUNT_08, scale)
    reader = harness.PixelReader(game.xserver.display)
    stamps, reads, last = [], 0, None
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            colours = reader.read(game.window, points)
            done = time.monotonic()
            reads += 1
            if colours is not None and colours != last:
                if last is not None:
                    stamps.append(done)
                last = colours
    finally:
        reader.close()
    return stamps, reads


def main():
    program = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "vexmoor"
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-frames-"))
    try:
        harness.lay_out_rom_set(scratch, 0, test_rom.image())
        with harness.Session(program, ["0"], cwd=scratch, screen=SCREEN) as game:
            time.sleep(SETTLE_SECONDS)
            stamps, reads = frame_stamps(game, SECONDS)
            game.press("Escape")
            game.wait_exit(10)
    finally:
        shutil.rmtree(scratch, True)
    intervals = [1000.0 * (b - a) for a, b in zip(stamps, stamps[1:])]
    print(f"Frame intervals on screen over {SECONDS:.0f} s, X screen {SCREEN}: "
          f"{len(stamps)} frames shown, {len(stamps) / SECONDS:.2f} a second, {reads / SECONDS:.0f} reads a second")
    if len(intervals) < 2:
        print("frames   too few frames shown to measure")
        return
    p5, median, p95 = (key_to_picture.percentile(intervals, f) for f in (0.05, 0.5, 0.95))
    low, high = FRAME_MS - TOLERANCE_MS, FRAME_MS + TOLERANCE_MS
    met = low <= p5 and p95 <= high
    print(f"frames   p5 {p5:6.2f} ms, median {median:6.2f} ms, p95 {p95:6.2f} ms, "
          f"min {min(intervals):5.2f}, max {max(intervals):5.2f}   "
          f"(goal: p5 and p95 within {FRAME_MS:.2f} ± {TOLERANCE_MS:g} ms: {'met' if met else 'NOT met'})")


if __name__ == "__main__":
    main()
