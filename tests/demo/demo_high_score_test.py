"""The demo's high score kept between runs, end to end: a score made in one run is
the next run's HI-SCORE; a damaged file is named on stderr, ignored and replaced;
a state loaded with a lower high score leaves the file as it was; --hiscore off
neither reads nor writes it. The program under a private Xvfb with real key
events (tests/e2e/harness.py); the digits read back from the picture in the
demo's own font (demo_screen.py).

Each test has its own data home ($XDG_DATA_HOME) and state home in a scratch
directory, shared by the runs of that test.

Environment: VEXMOOR_PROGRAM (the program), DEMO_DIR (build/demo).
Run one test: python3 demo_high_score_test.py DemoHighScore.test_a_score_is_the_next_runs_high_score
"""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import demo_play_test
import demo_screen as screen
import harness

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DEMO_DIR = os.path.abspath(os.environ.get("DEMO_DIR", str(Path(PROGRAM).parent / "demo")))


def bcd_bytes(digits: str) -> bytes:
    """"1250" as the game keeps it: 50 12, low byte first."""
    return bytes([int(digits[2:], 16), int(digits[:2], 16)])


class DemoHighScore(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-hiscore-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data_home = self.dir / "data"
        self.file = self.data_home / "vexmoor" / "boglight.hi"
        self.env = dict(os.environ, XDG_STATE_HOME=str(self.dir / "state"))

    def start(self, *options):
        game = harness.Session(PROGRAM, ["0", *options], cwd=DEMO_DIR, env=self.env, data_home=self.data_home)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    # The first screenshot for which a check holds, or a failure naming what was awaited.
    wait_for = demo_play_test.DemoPlay.wait_for
    insert_coin_and_start = demo_play_test.DemoPlay.insert_coin_and_start

    def attract_hi_score(self, game):
        """HI-SCORE as the attract screen first shows it."""
        return screen.hi_score(self.wait_for(game, screen.title_shown, "the attract screen"))

    def end(self, game, stderr=""):
        game.press("Escape")
        self.assertEqual(game.wait_exit(15), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), game.stdout()[-200:])
        self.assertEqual(game.stderr(), stderr)

    def kept(self):
        return self.file.read_bytes() if self.file.exists() else None

    def score_some_points(self, game):
        """Coin, start, under the formation and fire until SCORE<1> is not 0000;
        returns the score shown."""
        self.insert_coin_and_start(game)
        # From column 8 to under the formation's second column (it starts at 24,
        # 16 columns a column of aliens).
        game.key_down("Right")
        try:
            self.wait_for(game, lambda f: (screen.barrel_column(f) or 0) >= 40, "the battery under the aliens",
                          timeout=5)
        finally:
            game.key_up("Right")
        game.key_down("Control_L")
        try:
            frame = self.wait_for(game, lambda f: screen.score(f) not in ("0000", "????"), "a score",
                                  timeout=30)
        finally:
            game.key_up("Control_L")
        return screen.score(frame)

    def test_a_score_is_the_next_runs_high_score(self):
        game = self.start()
        self.assertEqual(self.attract_hi_score(game), "0000")
        points = self.score_some_points(game)
        # The game takes its high score at the game's end: a tilt ends it at once.
        game.hold("t")
        shown = self.wait_for(game, lambda f: screen.hi_score(f) != "0000", "the new HI-SCORE", timeout=5)
        record = screen.hi_score(shown)
        self.assertGreaterEqual(int(record), int(points))
        # Written as it rose, while the game still runs.
        self.assertTrue(harness.wait_until(lambda: self.kept() == bcd_bytes(record), 5),
                        f"the file holds {self.kept()!r} during the run, not {record}")
        self.end(game)
        self.assertEqual(self.kept(), bcd_bytes(record))
        self.assertEqual(sorted(p.name for p in self.file.parent.iterdir()), ["boglight.hi"])

        game = self.start()
        self.assertEqual(self.attract_hi_score(game), record)
        self.end(game)
        self.assertEqual(self.kept(), bcd_bytes(record), "kept as it was")

    def test_a_damaged_file_is_named_ignored_and_replaced(self):
        cases = [
            (b"\x50\x12\x00", "3 bytes where 2 are expected"),
            (b"", "0 bytes where 2 are expected"),
            (b"\x5a\x12", "byte 1 is 0x5A, not two decimal digits"),
        ]
        self.file.parent.mkdir(parents=True)
        for content, why in cases:
            with self.subTest(why=why):
                self.file.write_bytes(content)
                game = self.start()
                self.assertEqual(self.attract_hi_score(game), "0000", "the game's own high score")
                line = (f"vexmoor: ignoring the high score in {self.file}: {why}; "
                        "it is replaced at the end of the run\n")
                self.assertTrue(harness.wait_until(lambda: game.stderr() == line, 2), repr(game.stderr()))
                game.request_close()  # the close button ends the run as Esc does
                self.assertEqual(game.wait_exit(15), 0)
                self.assertEqual(game.stderr(), line, "one line, and no other")
                self.assertEqual(self.kept(), b"\x00\x00", "replaced by the game's own")

    def test_a_state_with_a_lower_high_score_leaves_the_file_as_it_was(self):
        self.file.parent.mkdir(parents=True)
        self.file.write_bytes(b"\x50\x12")
        written = self.file.stat().st_mtime_ns

        # Keeping off: the file is neither read nor written; a state saved there
        # has the game's own 0000 in its RAM.
        game = self.start("--hiscore", "off")
        self.assertEqual(self.attract_hi_score(game), "0000")
        game.hold("F5")
        state = self.dir / "state" / "vexmoor" / "invaders-0.state"
        self.assertTrue(harness.wait_until(state.exists, 5), "the state saved")
        self.end(game)
        self.assertEqual(self.kept(), b"\x50\x12")
        self.assertEqual(self.file.stat().st_mtime_ns, written, "not written with keeping off")

        game = self.start()
        self.assertEqual(self.attract_hi_score(game), "1250")
        game.hold("F7")
        self.wait_for(game, lambda f: screen.hi_score(f) == "0000", "the state's HI-SCORE", timeout=5)
        time.sleep(1.5)  # past the second within which a rise would wait
        self.assertEqual(self.kept(), b"\x50\x12")
        self.end(game)
        self.assertEqual(self.kept(), b"\x50\x12", "the record is not lowered")

    def test_keeping_off_leaves_no_file(self):
        game = self.start("--hiscore=off")
        self.attract_hi_score(game)
        self.end(game)
        self.assertFalse(self.data_home.exists(), "nothing made in the data home")
        game = self.start()
        self.attract_hi_score(game)
        self.end(game)
        self.assertEqual(self.kept(), b"\x00\x00", "kept on: the game's own score, at the end")


if __name__ == "__main__":
    unittest.main()
