"""CPU time of the whole vexmoor process while it plays, as a share of one core.

Under a private Xvfb of 1920x1080 (so the window is 672x768, scale 3), each case
runs the program, lets it settle, then reads the process's user and system time
from /proc over 10 s of wall time:
  demo_attract   the demo game in its attract mode
  demo_play      the demo game in play: coin, start, then moving and firing (the
                 rewind ring takes the board's state every frame, as always in play)
  demo_play_fast the same with Tab held: fast-forward, 480 ticks a second
  demo_play_busy_x  the same while another client captures the whole screen ten
                 times a second (`import -window root`), which keeps the X server busy
  demo_play_run_ahead_2  the demo in play with --run-ahead 2: two frames run
                 ahead and put back at every frame
  polling_rom    a test program that waits for its interrupts by polling RAM

    python3 bench/e2e/cpu_use.py [build/vexmoor]

The demo's ROM set is taken from build/demo (made by the build).
"""

import os
import shutil
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402
import waiting_roms  # noqa: E402

SECONDS = 10.0
SETTLE_SECONDS = 2.0
SCREEN = "1920x1080"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
CAPTURES_PER_SECOND = 10


def cpu_seconds(pid: int) -> float:
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def measure(game: harness.Session, player=None) -> float:
    time.sleep(SETTLE_SECONDS)
    stop = threading.Event()
    thread = None
    if player is not None:
        thread = threading.Thread(target=player, args=(game, stop), daemon=True)
        thread.start()
    pid = game.proc.pid
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(SECONDS)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    stop.set()
    if thread is not None:
        thread.join(5)
    return 100.0 * (c1 - c0) / (t1 - t0)


def capture_screen(game: harness.Session, stop: threading.Event, taken: list | None = None):
    """Captures the whole X screen CAPTURES_PER_SECOND times a second (or as
    often as the server allows) until `stop`; appends each capture's start time
    to `taken`."""
    period = 1.0 / CAPTURES_PER_SECOND
    while not stop.is_set():
        start = time.monotonic()
        harness._x_tool(game.xserver.display, "import", "-window", "root", "-depth", "8", "ppm:-", timeout=10)
        if taken is not None:
            taken.append(start)
        stop.wait(max(0.0, start + period - time.monotonic()))


def play_demo(game: harness.Session, stop: threading.Event):
    game.hold("3")
    time.sleep(0.3)
    game.hold("1")
    while not stop.is_set():
        game.key_down("Control_L")
        game.hold("Left", 0.5)
        game.key_up("Control_L")
        game.hold("Right", 0.5)


def play_demo_fast(game: harness.Session, stop: threading.Event):
    game.key_down("Tab")
    try:
        play_demo(game, stop)
    finally:
        game.key_up("Tab")


def play_demo_on_a_busy_server(game: harness.Session, stop: threading.Event):
    capturer = threading.Thread(target=capture_screen, args=(game, stop), daemon=True)
    capturer.start()
    try:
        play_demo(game, stop)
    finally:
        capturer.join(15)


def run_case(program, name, cwd, player=None, options=()):
    with harness.Session(program, ["0", *options], cwd=cwd, screen=SCREEN) as game:
        window = game.window_frame()
        share = measure(game, player)
        game.press("Escape")
        game.wait_exit(10)
    print(f"{name:<21} {share:5.1f} % of one core   (window {window.width}x{window.height})")
    return share


def main():
    program = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "vexmoor"
    demo_dir = program.parent / "demo"
    print(f"CPU time of the vexmoor process over {SECONDS:.0f} s, X screen {SCREEN}")
    run_case(program, "demo_attract", demo_dir)
    run_case(program, "demo_play", demo_dir, play_demo)
    run_case(program, "demo_play_fast", demo_dir, play_demo_fast)
    run_case(program, "demo_play_busy_x", demo_dir, play_demo_on_a_busy_server)
    run_case(program, "demo_play_run_ahead_2", demo_dir, play_demo, ["--run-ahead", "2"])
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-bench-"))
    try:
        harness.lay_out_rom_set(scratch, 0, waiting_roms.polling_image())
        run_case(program, "polling_rom", scratch)
    finally:
        shutil.rmtree(scratch, True)


if __name__ == "__main__":
    main()
