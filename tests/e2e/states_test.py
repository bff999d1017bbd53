"""The player's own keys end to end under a real X server: a state saved and loaded
again after a restart (F6, F5, F7, paused), the rewind (Backspace held), the
fast-forward (Tab held), a screenshot (F12) and the message shown for each,
which is in the window below the score header but never in a screenshot, and
follows a fullscreen switch; "paused" while paused; a state directory that
cannot be written. StatesRunAhead runs them all
again with the picture shown two frames ahead (--run-ahead 2).

Each test has its own home, state home and pictures directory in a scratch
directory. The X screen is 640x480, so the window is the picture at scale 1 and
the message's font is 8x8 pixels.

Environment: VEXMOOR_PROGRAM (the program).
Run one test: python3 states_test.py States.test_rewind_returns_to_an_earlier_picture
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import harness
import play_test
import test_rom
import waiting_roms

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
MESSAGE_SECONDS = 2.0
# How the message lies at scale 1: 8x8 characters, 2 pixels around them, a pixel
# between two lines, centred across the picture just below the score header, the
# games' first 32 rows, which it never touches.
GLYPH, PAD, HEADER_ROWS = 8, 2, 32
PAUSED = "paused"


def message_box(frame):
    """The box of the message over the test program's pattern, as (x0, y0, x1,
    y1); None when the picture is the pattern, "not the picture" when it differs
    further down, "over the score header" when it differs there. Each column of
    the pattern has pixels set on the box's rows, so the box's black shows at its
    edges."""
    wrong = [(x, y) for x, y, _, _ in play_test.picture_mismatches(frame, play_test.NO_KEYS)]
    if any(y < HEADER_ROWS for _, y in wrong):
        return "over the score header"
    if any(y >= 64 for _, y in wrong):
        return "not the picture"
    if not wrong:
        return None
    xs, ys = [x for x, _ in wrong], [y for _, y in wrong]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def box_for(*lines):
    """The box a message of these lines takes at scale 1."""
    width = max(len(line) for line in lines) * GLYPH + 2 * PAD
    height = len(lines) * GLYPH + (len(lines) - 1) + 2 * PAD
    left = (harness.PICTURE_WIDTH - width) // 2
    return left, HEADER_ROWS, left + width, HEADER_ROWS + height


def same_outside(a, b, box):
    """Whether two frames are the same but within `box`."""
    x0, y0, x1, y1 = box
    return (a.width, a.height) == (b.width, b.height) and all(
        a.pixel(x, y) == b.pixel(x, y) for y in range(a.height) for x in range(a.width)
        if not (x0 <= x < x1 and y0 <= y < y1))


def read_png(path):
    """A PNG as a Frame, through ImageMagick."""
    shown = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], capture_output=True, timeout=30,
                           check=True)
    return harness.parse_ppm(shown.stdout)


class States(unittest.TestCase):
    ARGS = ["0"]

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-states-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.home = self.dir / "home"
        self.state_home = self.dir / "state"
        self.pictures = self.home / "Shots"
        config = self.dir / "config"
        config.mkdir(parents=True)
        (config / "user-dirs.dirs").write_text('XDG_PICTURES_DIR="$HOME/Shots"\n')
        self.home.mkdir()
        self.env = dict(os.environ, HOME=str(self.home), XDG_STATE_HOME=str(self.state_home),
                        XDG_CONFIG_HOME=str(config))
        self.games = self.dir / "games"

    def start(self, image):
        harness.lay_out_rom_set(self.games, 0, image)
        game = harness.Session(PROGRAM, self.ARGS, cwd=self.games, env=self.env)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def end(self, game):
        game.hold("Escape")
        status = game.wait_exit(10)
        self.assertEqual(status, 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertNotIn("Failure", game.stdout())
        self.assertEqual(game.stderr(), "", "nothing printed during play")

    # The first screenshot for which a check holds, or the last one taken.
    settled = play_test.Play.settled_frame

    def start_counting(self, halting=False):
        """The program counting its interrupts (waiting_roms.counting_image), and a
        function that reads its count of RST 08h straight from the window."""
        game = self.start(waiting_roms.counting_image(halting))
        points = waiting_roms.counter_points(waiting_roms.WIDE_08, 1)
        reader = harness.PixelReader(game.xserver.display)
        self.addCleanup(reader.close)

        def count():
            colours = reader.read(game.window, points)
            return None if colours is None else waiting_roms.word_from(colours)

        return game, count

    def without_message(self, game, lasting=None):
        """The picture once the message has gone after its time: with the lasting
        one (PAUSED) where that is up, else with none."""
        expected = box_for(lasting) if lasting else None
        frame = self.settled(game, lambda f: message_box(f) == expected, MESSAGE_SECONDS + 3)
        self.assertEqual(message_box(frame), expected, "the message goes after its time")
        return frame

    def next_message_box(self, game):
        """The box of the next message shown, over the picture or over PAUSED."""
        return message_box(self.settled(game, lambda f: message_box(f) not in (None, box_for(PAUSED))))

    def pause(self, game):
        """Once no message is up (one of six letters, as "slot 1", has the box of
        PAUSED), F1, then a picture that no longer changes and says it is paused."""
        self.without_message(game)
        game.hold("F1")
        frame = self.without_message(game, PAUSED)
        time.sleep(0.2)
        self.assertEqual(game.screenshot(), frame, "paused")
        return frame

    def test_paused_stays_on_screen_until_resumed(self):
        game = self.start(test_rom.image())
        self.settled(game, lambda f: play_test.counters(f) != (0, 0))
        paused = self.pause(game)
        time.sleep(MESSAGE_SECONDS + 0.5)
        self.assertEqual(game.screenshot(), paused, "still paused, and saying so, past a message's time")
        # Another message shows over it for its time; then it is back.
        game.hold("F7")
        self.assertEqual(self.next_message_box(game), box_for("no state in slot 0"))
        self.assertEqual(self.without_message(game, PAUSED), paused)
        game.hold("F2")
        self.assertIsNone(message_box(self.settled(game, lambda f: message_box(f) is None, 1)), "gone at F2")
        resumed = self.settled(game, lambda f: play_test.counters(f) != play_test.counters(paused))
        self.assertNotEqual(play_test.counters(resumed), play_test.counters(paused), "playing again")
        self.end(game)

    def test_saved_state_loads_after_a_restart(self):
        # Run 1: slot 1, paused, saved.
        game = self.start(test_rom.image())
        self.settled(game, lambda f: play_test.counters(f) != (0, 0))
        game.hold("F6")
        self.assertEqual(message_box(self.settled(game, lambda f: message_box(f) is not None)),
                         box_for("slot 1"))
        saved = self.pause(game)
        game.hold("F5")
        state_file = self.state_home / "vexmoor" / "invaders-1.state"
        self.assertTrue(harness.wait_until(state_file.exists, 5), "the slot's file is written")
        self.assertEqual(self.next_message_box(game), box_for("saved to slot 1"))
        self.assertEqual(self.without_message(game, PAUSED), saved, "saving changes nothing")
        game.hold("F2")
        self.end(game)
        game.close()

        # Run 2: the game runs on from its start; paused, slot 1 loaded.
        game = self.start(test_rom.image())
        self.settled(game, lambda f: play_test.counters(f) != (0, 0))
        game.hold("F6")
        before = self.pause(game)
        if play_test.counters(before) == play_test.counters(saved):  # by chance: 8-bit counters
            game.hold("F2")
            time.sleep(0.5)
            before = self.pause(game)
        self.assertNotEqual(play_test.counters(before), play_test.counters(saved))
        game.hold("F7")
        self.assertEqual(self.next_message_box(game), box_for("loaded slot 1"))
        self.assertEqual(self.without_message(game, PAUSED), saved, "the saved game, exactly")
        # It plays on from there once resumed.
        game.hold("F2")
        resumed = self.settled(game, lambda f: play_test.counters(f) != play_test.counters(saved))
        self.assertNotEqual(play_test.counters(resumed), play_test.counters(saved))
        self.end(game)

    def test_rewind_returns_to_an_earlier_picture(self):
        game, count = self.start_counting()

        def follow(seconds, into):
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                into.append((time.monotonic(), count()))
                time.sleep(0.002)

        time.sleep(1.0)
        seen = []
        follow(3.0, seen)  # the ring then holds more than the 2 s rewound
        pressed = time.monotonic()
        game.key_down("BackSpace")
        rewinding = []
        follow(2.0, rewinding)
        rewound = count()
        held = time.monotonic() - pressed
        game.key_up("BackSpace")
        after = []
        follow(0.5, after)

        # Once the key has reached the program (a tick after the press at most) the
        # count only goes down.
        counts = [n for t, n in rewinding if t > pressed + 0.1]
        self.assertTrue(all(a >= b for a, b in zip(counts, counts[1:])), "counting down while held")
        # One stored frame a frame: the count, one a frame, goes back by 60 a second
        # held at most (ticks never queue; the key's way there and back takes a
        # tick or two), and by less on a machine busy enough to lose ticks. Measured
        # in 20 runs beside a build: 21.1-59.4 a second, the least in runs where the
        # build took the cores for seconds; the game may then have gone forwards
        # more slowly still, so the rewind can reach back past what the test saw.
        gone_back = max(n for _, n in seen + rewinding) - rewound
        self.assertLessEqual(gone_back, 60 * (held + 0.1), "no faster than the game's own pace")
        self.assertGreaterEqual(gone_back, 10 * held, "going back while held")
        # And the game plays on from there.
        self.assertGreater(after[-1][1], rewound)
        self.assertLess(after[-1][1], rewound + 60)
        self.end(game)

    def test_fast_forward_quadruples_the_tick_rate_while_held(self):
        self.check_fast_forward(halting=False)

    def test_fast_forward_quickens_a_game_that_halts_for_its_interrupts(self):
        # A HALT waits for the next interrupt, which comes at the period's end
        # while fast: the host must not sleep on it until the tick source's next tick.
        self.check_fast_forward(halting=True)

    def check_fast_forward(self, halting):
        game, count = self.start_counting(halting)

        def rate(seconds=2.0, window=1.0):
            """RST 08h interrupts a second, counted on the screen: the fastest over
            any `window` s within `seconds`. Ticks do not queue, so a busy machine
            can lose some, never add any: the fastest stretch shows the tick source's rate."""
            counts = []
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                counts.append((time.monotonic(), count()))
                time.sleep(0.005)
            return max((n1 - n0) / (t1 - t0) for t0, n0 in counts for t1, n1 in counts
                       if window <= t1 - t0 < window + 0.05)

        time.sleep(1.0)
        normal = rate()
        game.key_down("Tab")
        time.sleep(0.2)
        fast = rate()
        game.key_up("Tab")
        time.sleep(0.2)
        again = rate()
        # 60 a second, 240 while held, 60 again; a busy machine loses ticks, never
        # adds any. Measured in 40 runs beside a build: 214-245 held, 58-62 before
        # and after, but for three runs where the build took the cores for seconds
        # and the held rate was 101-244, 1.9-6.2 times the faster of the others:
        # so it is bounded from below only as "faster".
        self.assertLessEqual(max(normal, again), 66, "60 a second (the fastest second reads a little high)")
        self.assertLessEqual(fast, 264, "four times as fast at most")
        self.assertGreaterEqual(fast, 1.4 * max(normal, again), "faster while held")
        self.end(game)

    def test_screenshot_is_the_picture_without_the_message(self):
        game = self.start(test_rom.image())
        self.settled(game, lambda f: play_test.counters(f) != (0, 0))
        shown = self.pause(game)
        game.hold("F12")
        self.assertTrue(harness.wait_until(lambda: list(self.pictures.glob("Vexmoor/*.png")), 5))
        [png] = self.pictures.glob("Vexmoor/*.png")
        self.assertRegex(png.name, r"^invaders-\d{4}-\d\d-\d\d-\d{6}\.png$")
        self.assertEqual(self.next_message_box(game), box_for("screenshot saved"))
        picture = read_png(png)
        self.assertEqual((picture.width, picture.height), (224, 256))
        self.assertIsNone(message_box(picture), "no message in the screenshot, not even paused")
        self.assertTrue(same_outside(picture, shown, box_for(PAUSED)),
                        "the screenshot is the picture, pixel for pixel")
        self.assertEqual(self.without_message(game, PAUSED), shown)
        game.hold("F2")
        self.end(game)

    def test_message_follows_fullscreen_and_back(self):
        game = self.start(test_rom.image())
        self.pause(game)
        # Fullscreen on 640x480: the picture at scale 1, its corner at (208, 112).
        left, top = (640 - 224) // 2, (480 - 256) // 2

        def fullscreen_box():
            frame = game.screen_frame()
            if (frame.width, frame.height) != (640, 480):
                return None
            return message_box(harness.unscale(frame, 1, left, top)[0])

        def window_box():
            try:  # the window cannot be read while its mode is set
                return message_box(game.screenshot())
            except harness.HarnessError:
                return None

        # Taps through the keyboard focus, as a real keyboard's: a key still held
        # when the mode changes would be released by the library's focus change
        # alone, and the X server would then repeat it.
        def tap(key):
            game.key_down(key, focused=True)
            game.key_up(key, focused=True)

        tap("F6")
        self.assertTrue(harness.wait_until(lambda: window_box() == box_for("slot 1"), 1), "in the window")
        tap("F11")
        self.assertTrue(harness.wait_until(lambda: fullscreen_box() == box_for("slot 1"), MESSAGE_SECONDS),
                        "over the fullscreen picture")
        tap("F7")
        self.assertTrue(harness.wait_until(lambda: fullscreen_box() == box_for("no state in slot 1"), 1))
        self.assertTrue(harness.wait_until(lambda: fullscreen_box() == box_for(PAUSED), MESSAGE_SECONDS + 1),
                        "then paused again, in fullscreen too")
        tap("F6")
        tap("F11")
        self.assertTrue(harness.wait_until(lambda: window_box() == box_for("slot 2"), MESSAGE_SECONDS),
                        "and over the window's again")
        game.hold("F2")
        self.end(game)

    def test_unwritable_state_directory_says_so_and_plays_on(self):
        blocked = self.dir / "blocked"
        blocked.write_text("a file where the state home should be\n")
        self.env["XDG_STATE_HOME"] = str(blocked)
        game = self.start(test_rom.image())
        self.settled(game, lambda f: play_test.counters(f) != (0, 0))
        game.hold("F5")
        frame = self.settled(game, lambda f: message_box(f) is not None)
        # "could not save: not a directory", too wide for the window's 27 columns,
        # broken after its lead so that the reason stays whole.
        self.assertEqual(message_box(frame), box_for("could not save:", "not a directory"))
        before = play_test.counters(frame)
        later = self.settled(game, lambda f: play_test.counters(f) != before)
        self.assertNotEqual(play_test.counters(later), before, "the game plays on")
        self.assertTrue(blocked.is_file())
        self.end(game)


class StatesRunAhead(States):
    """The same with --run-ahead 2: saving, loading, the pause, rewinding,
    fast-forward and screenshots work on the board's own state, as without it;
    paused, the window shows that state."""
    ARGS = ["0", "--run-ahead", "2"]


if __name__ == "__main__":
    unittest.main(verbosity=2)
