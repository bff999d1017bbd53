"""The board's interrupt rate as the game sees it, over 10 s, on an idle X server
and on one that another client keeps busy.

Under a private Xvfb of 1920x1080 (a 672x768 window, scale 3) the program runs a
test program that counts each vector's interrupts into a 16-bit word of video
memory (waiting_roms.counting_image) and waits by polling that count. The two
words are read straight from the window every 50 ms; the rate is the slope of a
straight line fitted to the counts against the time of each read, so the lag of
a single read hardly matters. Cases:
  idle          nothing else on the X server
  screenshots   another client captures the whole screen ten times a second
                (ImageMagick's `import -window root`), which keeps the server busy
The CPU time of the program over the same 10 s is given beside the rate.

    python3 bench/e2e/interrupt_rate.py [build/vexmoor]
"""

import shutil
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "e2e"))

import cpu_use  # noqa: E402
import harness  # noqa: E402
import waiting_roms  # noqa: E402

SECONDS = 10.0
SETTLE_SECONDS = 2.0
READ_INTERVAL = 0.05
SCREEN = "1920x1080"
TIMER_RATE = 120.0


def slope(samples) -> float:
    """Least-squares slope of (t, n) pairs."""
    count = len(samples)
    mean_t = sum(t for t, _ in samples) / count
    mean_n = sum(n for _, n in samples) / count
    num = sum((t - mean_t) * (n - mean_n) for t, n in samples)
    den = sum((t - mean_t) ** 2 for t, _ in samples)
    return num / den


def unwrapped(counts):
    """16-bit counts made monotonic (the word wraps after 65536 interrupts)."""
    out, base, last = [], 0, None
    for c in counts:
        if last is not None and c < last:
            base += 65536
        out.append(base + c)
        last = c
    return out


def measure(game: harness.Session, busy: bool):
    scale = game.window_frame().height // 256
    points = (waiting_roms.counter_points(waiting_roms.WIDE_08, scale)
              + waiting_roms.counter_points(waiting_roms.WIDE_10, scale))
    reader = harness.PixelReader(game.xserver.display)
    stop = threading.Event()
    captures: list = []
    capturer = threading.Thread(target=cpu_use.capture_screen, args=(game, stop, captures), daemon=True)
    try:
        if busy:
            capturer.start()
        time.sleep(SETTLE_SECONDS)
        samples = []
        c0, t0 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
        while time.monotonic() < t0 + SECONDS:
            before = time.monotonic()
            colours = reader.read(game.window, points)
            after = time.monotonic()
            if colours is not None:
                samples.append(((before + after) / 2, waiting_roms.word_from(colours[:16]),
                                waiting_roms.word_from(colours[16:])))
            time.sleep(READ_INTERVAL)
        c1, t1 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
    finally:
        stop.set()
        if capturer.is_alive():
            capturer.join(15)
        reader.close()
    captured = len([t for t in captures if t0 <= t < t1]) / (t1 - t0)
    rates = []
    for k in (1, 2):
        counts = unwrapped([s[k] for s in samples])
        rates.append(slope([(s[0], n) for s, n in zip(samples, counts)]))
    return rates, 100.0 * (c1 - c0) / (t1 - t0), captured, len(samples)


def main():
    program = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "vexmoor"
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-rate-"))
    print(f"Interrupts a second over {SECONDS:.0f} s, X screen {SCREEN} (the timer: {TIMER_RATE:.1f})")
    try:
        harness.lay_out_rom_set(scratch, 0, waiting_roms.counting_image())
        for name, busy in (("idle", False), ("screenshots", True)):
            with harness.Session(program, ["0"], cwd=scratch, screen=SCREEN) as game:
                (r08, r10), cpu, captured, reads = measure(game, busy)
                game.press("Escape")
                game.wait_exit(10)
            rate = r08 + r10
            extra = f", {captured:.1f} screen captures a second" if busy else ""
            print(f"{name:<12} {rate:7.2f} /s ({100.0 * (rate / TIMER_RATE - 1):+.2f} %; "
                  f"RST 08h {r08:.2f}, RST 10h {r10:.2f}), CPU {cpu:.1f} % of one core, "
                  f"{reads} reads{extra}")
    finally:
        shutil.rmtree(scratch, True)


if __name__ == "__main__":
    main()
