"""The demo played from a pad alone, as on a couch or a handheld without a
keyboard: the program started as a desktop's launcher starts it (standard input
/dev/null, no terminal), a stand-in Xbox-style pad (tests/e2e/stand_in_pads.py)
its only input, and every part of a session: coin, start, move with the d-pad
and the stick, fire, pause and resume, save and load, rewind, fast-forward,
leave.

Environment: VEXMOOR_PROGRAM (the program), DEMO_DIR (build/demo), EVDEV_STAND_IN
(the preload library). Run: python3 demo_pad_test.py DemoPad.test_a_whole_session
"""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import demo_screen as screen
import harness
import stand_in_pads as pads
from demo_play_test import rose, shot_heights
from states_test import box_for

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DEMO_DIR = os.path.abspath(os.environ.get("DEMO_DIR", str(Path(PROGRAM).parent / "demo")))
STAND_IN = os.path.abspath(os.environ.get(
    "EVDEV_STAND_IN", str(Path(PROGRAM).parent / "tests" / "e2e" / "evdev_stand_in.so")))


def region(frame, box):
    x0, y0, x1, y1 = box
    return [frame.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


class DemoPad(unittest.TestCase):
    def wait_for(self, game, check, what, timeout=8.0):
        frame = harness.wait_until(lambda: (lambda f: f if check(f) else None)(game.screenshot()),
                                   timeout, interval=0.1)
        if not frame:
            self.fail(f"{what} not seen within {timeout} s")
        return frame

    def at_rest(self, game):
        """The battery's column once two frames in a row agree."""
        columns = [screen.barrel_column(game.screenshot())]
        harness.wait_until(lambda: columns.append(screen.barrel_column(game.screenshot()))
                           or columns[-1] == columns[-2], 3, interval=0.1)
        self.assertEqual(columns[-1], columns[-2], f"the battery did not come to rest: {columns}")
        return columns[-1]

    def move(self, game, press, release, further, what):
        """Holds a direction until the battery has gone 5 columns that way."""
        before = self.at_rest(game)
        press()
        try:
            self.wait_for(game, lambda f: further(screen.barrel_column(f) or before, before), what, timeout=5)
        finally:
            release()
        return self.at_rest(game)

    def test_a_whole_session(self):
        scratch = Path(tempfile.mkdtemp(prefix="vexmoor-demo-pad-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        directory = pads.PadDirectory(scratch)
        self.addCleanup(directory.unplug_all)
        pad = directory.plug(pads.XBOX_360)
        state_home = scratch / "state"
        env = directory.env(dict(os.environ, XDG_STATE_HOME=str(state_home)), STAND_IN)
        game = harness.Session(PROGRAM, ["0"], cwd=DEMO_DIR, env=env, terminal_less=True)
        game.__enter__()
        self.addCleanup(game.close)

        self.wait_for(game, screen.title_shown, "the attract screen")
        pad.tap("back", seconds=0.3)
        time.sleep(0.2)
        pad.tap("start", seconds=0.3)
        self.wait_for(game, lambda f: screen.ground_shown(f) and screen.barrel_column(f), "the play field")

        right = self.move(game, lambda: pad.press("dpad_right"), lambda: pad.release("dpad_right"),
                          lambda now, before: now >= before + 5, "the battery moving right on the d-pad")
        left = self.move(game, lambda: pad.stick(-32768), lambda: pad.stick(0),
                         lambda now, before: now <= before - 5, "the battery moving left on the stick")
        self.assertLess(left, right)

        pad.press("south")
        try:
            heights = shot_heights(game, left)
        finally:
            pad.release("south")
        self.assertTrue(rose(heights), f"the shot did not rise: rows {heights}")

        pad.tap("right_stick")
        time.sleep(0.4)
        paused = game.screenshot()
        time.sleep(1.0)  # the aliens step several times a second while playing
        self.assertEqual(game.screenshot().rgb, paused.rgb, "the picture changed while paused")
        pad.tap("right_stick")
        self.wait_for(game, lambda f: f.rgb != paused.rgb, "play resuming after the second click", timeout=3)

        saved_at = self.at_rest(game)
        state = state_home / "vexmoor" / "invaders-0.state"
        pad.press("right_shoulder")
        pad.tap("east")
        pad.release("right_shoulder")
        self.assertTrue(harness.wait_until(state.exists, 5), "the state saved in slot 0")
        moved = self.move(game, lambda: pad.press("dpad_right"), lambda: pad.release("dpad_right"),
                          lambda now, before: now >= before + 5, "the battery moving on after the save")
        pad.press("right_shoulder")
        pad.tap("west")
        pad.release("right_shoulder")
        self.wait_for(game, lambda f: screen.barrel_column(f) == saved_at, "the battery back where it was saved",
                      timeout=3)

        # Rewinding goes back past the load, through where the battery had moved
        # (sixty frames a second: the screenshots see a few of them).
        self.assertGreaterEqual(moved, saved_at + 5)
        pad.press("left_trigger")
        try:
            self.wait_for(game, lambda f: (screen.barrel_column(f) or 0) >= saved_at + 4,
                          "the battery as it was before the load, rewinding", timeout=5)
        finally:
            pad.release("left_trigger")

        # Fast-forward shows its message over the picture's top while held.
        box = box_for("fast ×4")
        before = region(game.screenshot(), box)
        pad.press("right_trigger")
        try:
            self.wait_for(game, lambda f: region(f, box) != before and (0, 0, 0) in region(f, box)
                          and harness.PALETTE[15] in region(f, box), "the fast-forward's message", timeout=3)
        finally:
            pad.release("right_trigger")

        pad.tap("guide")
        self.assertEqual(game.wait_exit(10), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), game.stdout()[-200:])
        self.assertNotIn("Failure", game.stdout())
        self.assertEqual(game.stderr(), "", "nothing printed over the game")


if __name__ == "__main__":
    unittest.main(verbosity=2)
