"""Replays: how small the file is, and how fast one is checked and rendered.

Under a private Xvfb, the demo is recorded for a minute of play (coin, start, then
Left, Right and fire pressed and let go every few tenths of a second through
XTEST), so the file's size is that of a minute of the demo played with many keys.
Then, timed on the wall clock:
  verify   vexmoor --verify, pinned to one core (the first this process may use),
           the median of five runs of the whole process: the game's time over the
           wall time, goal at least 500 times its pace
  render   vexmoor --playback FILE --video OUT.mp4 (scale 3, H.264 and AAC) on the
           cores this process may use: goal at least 10 times the game's pace

    python3 bench/e2e/replay_speed.py [build/vexmoor]

The demo's ROM set and sample bank are taken from build/demo (made by the build).
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "demo"))

import demo_screen as screen  # noqa: E402
import harness  # noqa: E402

RECORD_SECONDS = 60.0
VERIFY_RUNS = 5
VERIFY_GOAL = 500
RENDER_GOAL = 10


def wait_for(game, check, what, timeout=15.0):
    def seen():
        try:
            return check(game.screenshot())
        except harness.HarnessError:  # the window found, not yet shown
            return False

    if not harness.wait_until(seen, timeout, interval=0.1):
        sys.exit(f"{what} not seen within {timeout} s")


def record(program, games, env):
    rng = random.Random(33)
    with harness.Session(program, ["0", "s", "--record", "bench.vxr"], cwd=games, env=env) as game:
        # The attract screen, a coin seen as the credit, a start seen as the play
        # field: the minute is one of a game played, whatever the machine's load.
        wait_for(game, screen.title_shown, "the attract screen")
        game.hold("3", 1.0)
        wait_for(game, lambda f: screen.shown_number(f, 192, 2, 0) == "01", "the credit")
        game.hold("1", 1.0)
        wait_for(game, screen.ground_shown, "the play field")
        end = time.monotonic() + RECORD_SECONDS
        while time.monotonic() < end:
            key = rng.choice(["Left", "Right", "Control_L"])
            game.key_down(key)
            time.sleep(rng.uniform(0.05, 0.4))
            game.key_up(key)
            time.sleep(rng.uniform(0.0, 0.2))
        game.hold("Escape")
        status = game.wait_exit(120)
        if status != 0 or "plays back" not in game.stdout():
            sys.exit(f"the recording failed ({status}): {game.stdout()[-300:]} {game.stderr()}")


def timed(args, cwd, env, cores=None):
    command = ([("taskset"), "-c", cores] if cores else []) + args
    start = time.monotonic()
    done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=900)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}): {done.stdout} {done.stderr}")
    return seconds, done.stdout


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "vexmoor")
    demo = Path(program).parent / "demo"
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-replay-bench-"))
    try:
        games = scratch / "games"
        shutil.copytree(demo / "invaders", games / "invaders")
        shutil.copy(demo / "vexmoor.dat", games / "vexmoor.dat")
        home = scratch / "home"
        home.mkdir()
        (home / ".asoundrc").write_text('pcm.!default { type plug slave.pcm "null" }\n')
        env = dict(os.environ, HOME=str(home), XDG_STATE_HOME=str(scratch / "state"),
                   XDG_DATA_HOME=str(scratch / "data"))
        record(program, games, env)
        size = (games / "bench.vxr").stat().st_size

        one_core = str(min(os.sched_getaffinity(0)))
        # The median of five: a check takes some hundredths of a second, which a
        # neighbour's burst on the machine can double.
        runs = [timed([program, "--verify", "bench.vxr"], games, env, one_core) for _ in range(VERIFY_RUNS)]
        verify_seconds = statistics.median(seconds for seconds, _ in runs)
        said = runs[0][1]
        frames = int(said.split()[0])
        play = frames / 60.0
        render_seconds, _ = timed([program, "--playback", "bench.vxr", "--video", "bench.mp4"], games, env)
        video = (games / "bench.mp4").stat().st_size

        print(f"replay of {play:.1f} s of the demo with many keys: {size} bytes, "
              f"{size * 60 / play:.0f} bytes a minute")
        print(f"verify: {play:.1f} s of play in {verify_seconds:.3f} s on one core (median of {VERIFY_RUNS}), "
              f"{play / verify_seconds:.0f} times the game's pace (goal at least {VERIFY_GOAL})")
        print(f"render: {play:.1f} s of play in {render_seconds:.2f} s, {play / render_seconds:.1f} times "
              f"the game's pace (goal at least {RENDER_GOAL}); the video {video} bytes")
    finally:
        shutil.rmtree(scratch, True)


if __name__ == "__main__":
    main()
