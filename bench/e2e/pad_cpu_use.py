"""What pads cost: CPU time of the whole vexmoor process while the demo is played
from the keys (as bench/e2e/cpu_use.py's demo_play), as a share of one core,
with no pad and with idle pads through the stand-in for /dev/input
(tests/e2e/evdev_stand_in.c):
  no_pad_desktop   SDL as on a player's desktop (udev), no pad
  no_pad_stand_in  SDL told of no udev, watching the stand-in directory, no pad
  idle_pad_1       one pad plugged in and untouched
  idle_pads_3      three pads (Xbox-style, DualShock 4, Switch Pro), untouched
The goal: idle pads and no pads within 0.5 % of a core of a build without
pads. Given a second program (an earlier build), each case is measured for both,
in turn.

    python3 bench/e2e/pad_cpu_use.py [build/vexmoor [OTHER/vexmoor]]
"""

import os
import shutil
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import cpu_use  # noqa: E402
import harness  # noqa: E402
import stand_in_pads as pads  # noqa: E402

CASES = [("no_pad_desktop", None), ("no_pad_stand_in", ()), ("idle_pad_1", (pads.XBOX_360,)),
         ("idle_pads_3", pads.PAD_KINDS)]


def run_case(program: Path, stand_in: Path, name: str, kinds) -> float:
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-pad-cpu-"))
    try:
        env = dict(os.environ)
        directory = None
        if kinds is not None:
            directory = pads.PadDirectory(scratch)
            for kind in kinds:
                directory.plug(kind)
            env = directory.env(env, str(stand_in))
        with harness.Session(program, ["0"], cwd=program.parent / "demo", env=env,
                             screen=cpu_use.SCREEN) as game:
            share = cpu_use.measure(game, cpu_use.play_demo)
            game.press("Escape")
            game.wait_exit(10)
        if directory is not None:
            directory.unplug_all()
        return share
    finally:
        shutil.rmtree(scratch, True)


def main():
    program = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "vexmoor").resolve()
    others = [Path(p).resolve() for p in sys.argv[2:3]]
    stand_in = program.parent / "tests" / "e2e" / "evdev_stand_in.so"
    print(f"CPU time of the vexmoor process over {cpu_use.SECONDS:.0f} s of the demo in play, "
          f"X screen {cpu_use.SCREEN}")
    for name, kinds in CASES:
        shares = [run_case(p, stand_in, name, kinds) for p in [program, *others]]
        line = f"{name:<16} {shares[0]:5.1f} % of one core"
        if others:
            line += f"   (the other build {shares[1]:5.1f} %, {shares[0] - shares[1]:+.1f})"
        print(line)


if __name__ == "__main__":
    main()
