"""Takes the README's picture of the demo in play: docs/demo.png.

    python3 tests/demo/demo_screenshot.py [OUTPUT.png]

Runs build/vexmoor (or $VEXMOOR_PROGRAM) on build/demo (or $DEMO_DIR) under a
private Xvfb, starts a game, plays a little and saves the window once the lantern
ship is in the sky and a shot is on its way. Needs ImageMagick's convert.
"""

import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "e2e"), str(HERE)]

import demo_screen as screen  # noqa: E402
import harness  # noqa: E402


def lantern_flying(frame) -> bool:
    return any(frame.pixel(x, y) == screen.RED for y in range(44, 56) for x in range(224))


def main():
    root = HERE.parents[1]
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "docs" / "demo.png"
    program = os.environ.get("VEXMOOR_PROGRAM", str(root / "build" / "vexmoor"))
    demo_dir = os.environ.get("DEMO_DIR", str(Path(program).parent / "demo"))
    with harness.Session(program, ["0"], cwd=demo_dir) as game:
        harness.wait_until(lambda: screen.title_shown(game.screenshot()), 8)
        game.hold("3")
        game.hold("1")
        time.sleep(2.5)
        deadline = time.monotonic() + 40
        frame = None
        step = 0
        while time.monotonic() < deadline:
            step += 1
            game.hold("Right" if step % 6 < 3 else "Left", 0.25)
            game.key_down("Control_L")
            time.sleep(0.15)
            game.key_up("Control_L")
            frame = game.screenshot()
            barrel = screen.barrel_column(frame)
            if lantern_flying(frame) and barrel and screen.shot_rows(frame, barrel):
                break
        game.press("Escape")
        game.wait_exit(15)
    ppm = b"P6\n%d %d\n255\n" % (frame.width, frame.height) + frame.rgb
    out.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["convert", "ppm:-", "-strip", f"png:{out}"], input=ppm, check=True, timeout=30)
    print(out)


if __name__ == "__main__":
    main()
