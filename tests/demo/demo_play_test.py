"""The demo game played end to end, as a player would: the program under a private
Xvfb with real key events (tests/e2e/harness.py), read back through screenshots,
and its sound captured through ALSA into a file: from the demo's sample bank,
from a player's folder set, from an archive set and from the built-in set.

Environment: VEXMOOR_PROGRAM (the program), DEMO_DIR (build/demo: the set and the
sample bank), TIMED_SINK (tests/e2e/timed_sink.c's library, the device behind the
capture). Run one test: python3 demo_play_test.py DemoPlay.test_attract_screen
"""

import array
import io
import os
import shutil
import tempfile
import time
import unittest
import wave
import zipfile
from pathlib import Path

import audio_analysis as audio
import demo_screen as screen
import harness

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DEMO_DIR = os.path.abspath(os.environ.get("DEMO_DIR", str(Path(PROGRAM).parent / "demo")))
TIMED_SINK = Path(os.environ.get("TIMED_SINK", str(Path(PROGRAM).parent / "tests" / "e2e" / "vexmoor_timed_sink.so")))

# ALSA's default device written to a WAV file on its way to a device that plays at
# the clock's pace (the program's sound output writes as fast as its device takes
# it). plug converts whatever the program asks for into signed 16-bit, which is what
# a WAV file can say it holds. The program's output is SDL's ALSA one.
ASOUNDRC = """pcm_type.vexmoor_timed {{
    lib "{sink}"
}}
pcm.!default {{
    type plug
    slave {{
        pcm "capture"
        format S16_LE
    }}
}}
pcm.capture {{
    type file
    slave.pcm "timed"
    file "{path}"
    format "wav"
}}
pcm.timed {{
    type vexmoor_timed
    log "{log}"
}}
"""


def rose(heights):
    """Whether a shot was seen higher up the screen than in the frame before."""
    return any(b < a for a, b in zip(heights, heights[1:]))


def shot_heights(game, column, seconds=3.0):
    """The shot's top row in each screenshot of `column` where one shows, until it
    is seen to rise or `seconds` pass. A busy machine can hold the game back for a
    few screenshots in a row, so this looks until the deadline rather than for a
    fixed number of frames."""
    heights = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not rose(heights):
        rows = screen.shot_rows(game.screenshot(), column)
        if rows:
            heights.append(min(rows))
    return heights


class DemoPlay(unittest.TestCase):
    def start(self, args=("0",), env=None, screen=harness.X_SCREEN):
        game = harness.Session(PROGRAM, args, cwd=DEMO_DIR, env=env, screen=screen)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def wait_for(self, game, check, what, timeout=8.0):
        frame = harness.wait_until(lambda: (lambda f: f if check(f) else None)(game.screenshot()),
                                   timeout, interval=0.1)
        if not frame:
            self.fail(f"{what} not seen within {timeout} s")
        return frame

    def insert_coin_and_start(self, game):
        self.wait_for(game, screen.title_shown, "the attract screen")
        game.hold("3")
        time.sleep(0.2)
        game.hold("1")
        return self.wait_for(game, lambda f: screen.ground_shown(f) and screen.barrel_column(f),
                             "the play field")

    def end_with_escape(self, game):
        game.press("Escape")
        self.assertEqual(game.wait_exit(15), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), game.stdout()[-200:])
        self.assertNotIn("Failure", game.stdout())
        self.assertEqual(game.stderr(), "")

    def test_attract_screen_then_escape(self):
        game = self.start()
        frame = self.wait_for(game, screen.title_shown, "the title")
        self.assertEqual(screen.band_faults(frame), [])
        self.assertEqual(screen.bands_lit(frame),
                         {"top": True, "red": True, "middle": True, "bottom": True})
        self.end_with_escape(game)

    def test_coin_start_move_and_fire(self):
        game = self.start()
        first = self.insert_coin_and_start(game)
        self.assertEqual(screen.band_faults(first), [])
        before = screen.barrel_column(first)

        # Right is held until the battery has moved 5 columns (a 0.6 s hold moved it
        # 10 to 17 on a quiet machine), however slowly a busy machine lets it go.
        game.key_down("Right")
        try:
            moved = self.wait_for(game, lambda f: (screen.barrel_column(f) or 0) >= before + 5,
                                  "the battery moving right", timeout=5)
        finally:
            game.key_up("Right")
        # The release can reach the game a little after the frame above: fire from
        # where the battery comes to rest, two frames in a row at the same column.
        columns = [screen.barrel_column(moved)]
        harness.wait_until(lambda: columns.append(screen.barrel_column(game.screenshot()))
                           or columns[-1] == columns[-2], 3, interval=0.1)
        barrel = columns[-1]
        self.assertEqual(barrel, columns[-2], f"the battery did not come to rest: {columns}")

        # Fire and follow the shot up its column until it is seen to rise.
        game.key_down("Control_L")
        try:
            heights = shot_heights(game, barrel)
        finally:
            game.key_up("Control_L")
        self.assertGreaterEqual(len(heights), 2, f"shot seen at rows {heights}")
        self.assertTrue(rose(heights), f"the shot did not rise: rows {heights}")
        self.end_with_escape(game)

    def test_keys_kept_after_fullscreen_without_a_window_manager(self):
        # A bare X server, as cabinets run: no window manager, so the keyboard focus
        # follows the pointer unless a window takes it. Every key here goes through
        # XTEST, as a real keyboard's do.
        game = self.start(screen="1920x1080")
        display = game.xserver.display
        self.wait_for(game, screen.title_shown, "the attract screen")

        def x(*args):
            return harness._x_tool(display, "xdotool", *args).stdout.decode().split()

        def focus():  # None while the focus follows the pointer
            ids = x("getwindowfocus")
            return int(ids[0]) if ids else None

        def pointer():
            return tuple(int(v.split(":")[1]) for v in x("getmouselocation")[:2])

        # The server starts the pointer at the screen's centre, outside the 672x768
        # window at the top left; the window has the focus all the same.
        self.assertEqual(pointer(), (960, 540))
        self.assertEqual(focus(), game.window, "the window has the focus at start-up")

        def alt_enter():
            game.key_down("Alt_L", focused=True)
            game.hold("Return", 0.1, focused=True)
            game.key_up("Alt_L", focused=True)

        def fullscreen_title(frame):
            return screen.title_shown(harness.unscale(frame, 4, 512, 28)[0])

        x("mousemove", "300", "300")  # over the window
        alt_enter()
        self.assertTrue(harness.wait_until(lambda: fullscreen_title(game.screen_frame()), 5, 0.1),
                        "fullscreen after Alt+Enter")
        alt_enter()
        self.assertTrue(harness.wait_until(lambda: pointer() == (300, 300), 5, 0.1),
                        f"the pointer put back where it was, not left at {pointer()}")
        self.assertEqual(focus(), game.window, "the window has the focus again")

        game.hold("3", focused=True)
        time.sleep(0.2)
        game.hold("1", focused=True)
        self.wait_for(game, lambda f: screen.ground_shown(f) and screen.barrel_column(f),
                      "the game started on the credit", timeout=5)
        self.end_with_escape(game)

    def test_pause_freezes_the_picture_until_resumed(self):
        game = self.start()
        self.insert_coin_and_start(game)
        game.hold("F1")
        time.sleep(0.4)
        paused = game.screenshot()
        time.sleep(1.5)  # the aliens step several times a second while playing
        self.assertEqual(game.screenshot().rgb, paused.rgb, "the picture changed while paused")
        game.hold("F2")
        self.wait_for(game, lambda f: f.rgb != paused.rgb, "play resuming after F2", timeout=3)
        self.end_with_escape(game)

    def test_tilt_shows_its_message_and_ends_the_game(self):
        game = self.start()
        self.insert_coin_and_start(game)
        game.hold("t")
        # The message sits in the middle of the screen, on the rows the turn's
        # "PLAYER 1" used, which are clear once play has begun.
        self.wait_for(game, lambda f: screen.message_shown(f) and not screen.title_shown(f),
                      "the tilt message", timeout=3)
        self.wait_for(game, screen.title_shown, "the attract screen after the tilt", timeout=8)
        self.end_with_escape(game)

    def play_and_capture(self, cwd):
        """Coin, start, the march alone for a while, then a shot, all through
        ALSA into a capture file: (rate, samples) of what was heard."""
        home = Path(tempfile.mkdtemp(prefix="vexmoor-demo-sound-"))
        self.addCleanup(shutil.rmtree, home, True)
        capture = home / "capture.wav"
        (home / ".asoundrc").write_text(ASOUNDRC.format(sink=TIMED_SINK, path=capture, log=home / "sink.log"))
        env = dict(os.environ)
        env["HOME"] = str(home)
        env["SDL_AUDIODRIVER"] = "alsa"
        game = harness.Session(PROGRAM, ("0", "s"), cwd=cwd, env=env)
        game.__enter__()
        self.addCleanup(game.close)
        self.insert_coin_and_start(game)
        # The march alone: 3.5 s of it gave 6 to 17 notes in every run measured
        # beside a build (1.2 s gave as few as none, when the march began late);
        # half the least of that, 3, is asked for below.
        time.sleep(3.5)
        game.hold("Control_L", 0.5)
        time.sleep(0.8)
        self.end_with_escape(game)
        self.assertIn("Loading Audio Data...OK", game.stdout())
        self.assertTrue(capture.exists(), "nothing was written to the capture file")
        return audio.load_mono(capture)

    def assert_march_then_shot(self, rate, samples, step=1):
        """The march's notes in their cycle (each the note `step` on from the one
        before), then the shot."""
        wins = audio.windows(samples, rate)
        starts = audio.onsets(wins)
        bright = audio.first_bright(wins)
        self.assertTrue(starts, "no sound in the capture")
        self.assertIsNotNone(bright, "no shot in the capture")

        # Silence through the attract screen, up to the first march note.
        quiet_until = max(0, starts[0] - int(0.02 * rate))
        self.assertLess(max((abs(v) for v in samples[:quiet_until]), default=0), 64)

        # Before the shot: the march's notes, one per step, in their cycle.
        notes = audio.note_sequence(samples, rate, starts[0], bright)
        self.assertGreaterEqual(len(notes), 3, f"march notes before the shot: {notes}")
        for a, b in zip(notes, notes[1:]):
            self.assertEqual(b, (a + step) % 4, f"march notes out of turn: {notes}")

        # The shot: a bright sound after the march began, lasting a while. Nothing
        # else bright can come first: the battery stays at the left edge, whose
        # column no alien is over, so the shot bursts nothing, and the lantern ship
        # has not yet had time to fly.
        self.assertGreater(bright, starts[0])
        bright_windows = [s for s, e, b in wins if s >= bright and s < bright + int(0.3 * rate)
                          and e >= 200 and b >= 0.07]
        self.assertGreaterEqual(len(bright_windows) * audio.WINDOW_SECONDS, 0.05)

    def test_shot_and_march_sound_in_order(self):
        self.assert_march_then_shot(*self.play_and_capture(DEMO_DIR))

    def demo_set_only(self):
        """A directory with the demo's ROM set and no sample bank."""
        where = Path(tempfile.mkdtemp(prefix="vexmoor-demo-set-"))
        self.addCleanup(shutil.rmtree, where, True)
        shutil.copytree(Path(DEMO_DIR) / "invaders", where / "invaders")
        return where

    @staticmethod
    def march_turned_round():
        """The demo's samples as a player's set, by file name: 8-bit stereo files,
        and the four march notes in the opposite order, so that the march is heard
        turning the other way round: the set is what sounds, mixed down."""
        sources = sorted((Path(DEMO_DIR) / "samples").glob("0*.wav"))
        order = [0, 1, 2, 3, 7, 6, 5, 4, 8]
        files = {}
        for k, source in enumerate(order):
            with wave.open(str(sources[source])) as w:
                rate = w.getframerate()
                values = array.array("h", w.readframes(w.getnframes()))
            out = io.BytesIO()
            with wave.open(out, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(1)
                w.setframerate(rate)
                w.writeframes(bytes(b for v in values for b in ((v >> 8) + 128,) * 2))
            files[f"{k}.wav"] = out.getvalue()
        return files

    def test_a_folder_set_is_heard(self):
        where = self.demo_set_only()
        folder = where / "samples" / "invaders"
        folder.mkdir(parents=True)
        for name, data in self.march_turned_round().items():
            (folder / name).write_bytes(data)
        self.assert_march_then_shot(*self.play_and_capture(where), step=-1)

    def test_an_archive_set_is_heard(self):
        where = self.demo_set_only()
        (where / "samples").mkdir()
        with zipfile.ZipFile(where / "samples" / "invaders.zip", "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in self.march_turned_round().items():
                z.writestr(name, data)
        self.assert_march_then_shot(*self.play_and_capture(where), step=-1)

    def test_the_built_in_set_is_heard(self):
        self.assert_march_then_shot(*self.play_and_capture(self.demo_set_only()))


if __name__ == "__main__":
    unittest.main()
