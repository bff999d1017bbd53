"""Key to picture with run-ahead, in the demo: the time from Right going down to
the battery moving on the screen, with --run-ahead 0, 1 and 2.

Under a private Xvfb of 1920x1080 (the window 672x768, scale 3), Boglight runs
as `../vexmoor 0` in build/demo; a coin and 1 start a game. Then, TRIALS times
for each setting, at a random moment: Right goes down through XTEST, as a
keyboard's key does (the keyboard focus is the game window's), and row 219 of
the picture (the battery's widest line, 13 pixels) is read with XGetImage as fast
as the server answers until the battery stands a column or more further right;
then Right goes up and Left brings the battery back, unmeasured. The keys and
the reading are key_to_picture.py's: a figure runs from just before the key is
sent to the end of the read that shows the move. A trial in which the battery is
hit, does not move within 150 ms (between two turns or waves it stands still for
up to half a second) or the game ends is dropped, counted, and play goes on.

Printed for each setting: median, p5, p95, least and most, in ms; then the goal
beside the figures: run-ahead 1 at least 12 ms earlier than 0 on the median.

    python3 bench/e2e/run_ahead_latency.py [build/vexmoor] [TRIALS]

Pin it to two cores on a shared machine (taskset -c A,B python3 ...): the
program, its X server and this script then share those two.
"""

import random
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402
from key_to_picture import XTestKeys, percentile, wait_for_colours  # noqa: E402

SCREEN = "1920x1080"
TRIALS = 40
SETTINGS = (0, 1, 2)
GOAL_MS = 12.0            # run-ahead 1 at least this much earlier than 0, median
BATTERY_ROW = 219         # picture row of the battery's 13-pixel line
BATTERY_WIDTH = 13
# A press that moves nothing within this is dropped: the battery cannot move
# between two turns or waves, which show it still for up to half a second.
MOVE_TIMEOUT = 0.15       # s


def battery_column(colours, first: int):
    """The first column of a run of exactly 13 lit pixels among `colours` (row
    219 from column `first` on), or None."""
    lit = [c != (0, 0, 0) for c in colours] + [False]
    run_start = None
    for k, on in enumerate(lit):
        if on and run_start is None:
            run_start = k
        elif not on and run_start is not None:
            if k - run_start == BATTERY_WIDTH:
                return first + run_start
            run_start = None
    return None


class Battery:
    """Where the battery stands, read from the window, or None when it is not
    there (hit, or no game)."""

    def __init__(self, reader: harness.PixelReader, window: int, scale: int):
        self.reader, self.window, self.scale = reader, window, scale

    def around(self, x0: int):
        """Row 219 from three columns left of x0 to three right of the battery."""
        first = max(0, x0 - 3)
        last = min(harness.PICTURE_WIDTH - 1, x0 + BATTERY_WIDTH + 3)
        return first, [(x * self.scale, BATTERY_ROW * self.scale) for x in range(first, last + 1)]

    def find(self):
        first, points = 0, [(x * self.scale, BATTERY_ROW * self.scale) for x in range(harness.PICTURE_WIDTH)]
        colours = self.reader.read(self.window, points)
        return None if colours is None else battery_column(colours, first)

    def wait(self, timeout: float):
        """The battery's column once it has stood still for 50 ms, or None."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            x = self.find()
            if x != last:
                last, since = x, time.monotonic()
            elif x is not None and time.monotonic() - since >= 0.05:
                return x
            time.sleep(0.005)
        return None


def tap(keys: XTestKeys, key: str):
    keys.send(key, True)
    time.sleep(0.2)
    keys.send(key, False)


def start_play(keys: XTestKeys, battery: Battery):
    """A coin and a one-player game, until the battery stands on the ground."""
    for _ in range(3):
        tap(keys, "3")
        time.sleep(0.3)
        tap(keys, "1")
        if battery.wait(6.0) is not None:
            return
    raise harness.HarnessError("the demo did not start a game")


def move(keys: XTestKeys, battery: Battery, key: str, x0: int, step: int):
    """Holds `key` until the battery stands one to three columns on in the
    direction of `step` (with run-ahead the first picture may show it two on);
    returns the ms from the press to the move, or None when it did not move so
    in time."""
    first, points = battery.around(x0)

    def moved(colours):
        x = battery_column(colours, first)
        return x is not None and 0 < (x - x0) * step <= 3

    sent = keys.send(key, True)
    try:
        seen = wait_for_colours(battery.reader, battery.window, points, moved, MOVE_TIMEOUT)
    finally:
        keys.send(key, False)
    return None if seen is None else 1000.0 * (seen - sent)


def measure(program: Path, frames_ahead: int, trials: int) -> tuple[list[float], int]:
    args = ["0", "--run-ahead", str(frames_ahead)]
    with harness.Session(program, args, cwd=program.parent / "demo", screen=SCREEN) as game:
        scale = game.window_frame().height // harness.PICTURE_HEIGHT
        keys = XTestKeys(game.xserver.display)
        reader = harness.PixelReader(game.xserver.display)
        try:
            battery = Battery(reader, game.window, scale)
            start_play(keys, battery)
            times, dropped = [], 0
            while len(times) < trials:
                x0 = battery.wait(3.0)
                if x0 is None:  # hit, or the game is over
                    if battery.wait(8.0) is None:
                        start_play(keys, battery)
                    continue
                time.sleep(random.uniform(0.0, 0.034))  # any moment of two frames
                took = move(keys, battery, "Right", x0, +1)
                if took is not None:
                    times.append(took)
                else:
                    dropped += 1
                back = battery.wait(1.0)
                if back is not None and back > x0:
                    move(keys, battery, "Left", back, -1)
        finally:
            reader.close()
            keys.close()
        game.press("Escape")
        game.wait_exit(10)
    return times, dropped


def main():
    program = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT / "build" / "vexmoor"
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else TRIALS
    print(f"Demo: Right down (XTEST) to the battery moving on screen, {trials} presses a setting, "
          f"X screen {SCREEN}")
    medians = {}
    for n in SETTINGS:
        times, dropped = measure(program, n, trials)
        medians[n] = statistics.median(times)
        print(f"--run-ahead {n}: median {medians[n]:5.1f} ms   p5 {percentile(times, 0.05):5.1f}   "
              f"p95 {percentile(times, 0.95):5.1f}   least {min(times):5.1f}   most {max(times):5.1f}"
              f"   ({dropped} dropped)")
    earlier = medians[0] - medians[1]
    print(f"goal: run-ahead 1 at least {GOAL_MS:.0f} ms earlier than 0 on the median: "
          f"{earlier:.1f} ms earlier ({'met' if earlier >= GOAL_MS else 'NOT met'}); "
          f"run-ahead 2: {medians[0] - medians[2]:.1f} ms earlier than 0")


if __name__ == "__main__":
    main()
