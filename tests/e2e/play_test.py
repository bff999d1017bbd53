"""The program end to end under a real X server: the test program's picture, the
keys at the ports, pause and resume, the three ways a run ends, and ROM files of
the wrong size.

Environment: VEXMOOR_PROGRAM (the program), DAT_TOOL (the dat tool).
Run one test: python3 play_test.py Play.test_picture
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
import wave
from pathlib import Path

import harness
import test_rom

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DAT_TOOL = os.environ.get("DAT_TOOL", "dat")

NO_KEYS = {test_rom.PORT1_ECHO: 0x81, test_rom.PORT2_ECHO: 0x00}


def ports(frame):
    return frame.video_byte(test_rom.PORT1_ECHO), frame.video_byte(test_rom.PORT2_ECHO)


def counters(frame):
    return frame.video_byte(test_rom.COUNT_08), frame.video_byte(test_rom.COUNT_10)


def picture_mismatches(frame, bytes_at):
    """Pixels that differ from the pattern, as (x, y, seen, expected)."""
    wrong = []
    for y in range(frame.height):
        for x in range(frame.width):
            index = test_rom.expected_index(x, y, bytes_at)
            if index is None:
                continue
            seen = frame.pixel(x, y)
            if seen != harness.PALETTE[index]:
                wrong.append((x, y, seen, harness.PALETTE[index]))
    return wrong


class Play(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-e2e-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, test_rom.image())

    def start(self, args=("0",), env=None):
        game = harness.Session(PROGRAM, args, cwd=self.dir, env=env)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def settled_frame(self, game, check, timeout=5.0):
        """The first screenshot for which `check(frame)` holds, or the last one."""
        frame = None

        def ok():
            nonlocal frame
            frame = game.screenshot()
            return check(frame)

        harness.wait_until(ok, timeout, interval=0.1)
        return frame

    def assert_clean_end(self, game, status):
        self.assertEqual(status, 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertNotIn("Failure", game.stdout())
        self.assertEqual(game.stderr(), "")
        self.assertFalse((self.dir / "allegro.cfg").exists(), "no configuration file written")

    def test_picture(self):
        game = self.start()
        frame = self.settled_frame(game, lambda f: not picture_mismatches(f, NO_KEYS))
        # On the 640x480 screen the window is the picture at scale 1, nothing beside it.
        window = game.window_frame()
        self.assertEqual((window.width, window.height), (224, 256))
        wrong = picture_mismatches(frame, NO_KEYS)
        self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels differ")
        # The four colours are there, exactly.
        seen = {frame.pixel(x, y) for x in range(224) for y in range(256)}
        self.assertEqual(seen, set(harness.PALETTE.values()))
        self.assertEqual(game.stdout().count("OK"), 2)  # memory and ROMs

    def test_keys_reach_the_ports(self):
        game = self.start()
        self.settled_frame(game, lambda f: ports(f) == (0x81, 0x00))
        cases = [
            ("3", 0x80, 0x00),          # coin, active low
            ("1", 0x85, 0x00),          # one-player start
            ("2", 0x83, 0x00),          # two-player start
            ("Left", 0xA1, 0x20),
            ("Right", 0xC1, 0x40),
            ("Control_L", 0x91, 0x10),  # fire
            ("t", 0x81, 0x04),          # tilt
        ]
        for key, port1, port2 in cases:
            with self.subTest(key=key):
                game.key_down(key)
                try:
                    frame = self.settled_frame(game, lambda f: ports(f) == (port1, port2), 3)
                finally:
                    game.key_up(key)
                self.assertEqual(ports(frame), (port1, port2))
                frame = self.settled_frame(game, lambda f: ports(f) == (0x81, 0x00), 3)
                self.assertEqual(ports(frame), (0x81, 0x00), "released")

    def test_dip_switches_reach_port_2(self):
        # Port 2 as the program reads it: the switches in bits 0, 1, 3 and 7, in
        # every game, beside the tilt key and (except in game 1) the controls.
        harness.lay_out_rom_set(self.dir, 1, test_rom.image())
        cases = [
            (["0", "--ships", "5"], None, 0x02),
            (["--ships=6", "0"], None, 0x03),
            (["0", "--bonus", "1000"], None, 0x08),
            (["0", "--coin-info", "off"], None, 0x80),
            (["--dips", "0x8B"], None, 0x8B),
            (["0", "--dips", "0x8B"], "Left", 0xAB),
            (["1", "--ships", "6", "--coin-info=off"], None, 0x83),
            (["1", "--dips", "0x8B"], "Left", 0x8B),   # game 1 shows no controls here
            (["--dips", "0x8B", "1"], "t", 0x8F),       # but the switches beside tilt
        ]
        for args, key, port2 in cases:
            with self.subTest(args=args, key=key):
                game = self.start(args)
                if key:
                    game.key_down(key)
                frame = self.settled_frame(game, lambda f: ports(f)[1] == port2)
                self.assertEqual(ports(frame)[1], port2)
                game.hold("Escape")
                self.assert_clean_end(game, game.wait_exit(10))
                game.close()

    def test_pause_and_resume(self):
        game = self.start()
        first = counters(self.settled_frame(game, lambda f: counters(f) != (0, 0)))
        self.assertNotEqual(first, (0, 0), "interrupts are counted")
        game.hold("F1")
        paused = counters(game.screenshot())
        time.sleep(0.6)  # some 72 ticks
        self.assertEqual(counters(game.screenshot()), paused, "frozen while paused")
        game.hold("F2")
        time.sleep(0.3)
        resumed = counters(self.settled_frame(game, lambda f: counters(f) != paused))
        self.assertNotEqual(resumed, paused, "counting again after F2")
        self.assertTrue(game.running())

    def test_escape_ends_the_run(self):
        game = self.start()
        self.settled_frame(game, lambda f: ports(f) == (0x81, 0x00))
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    def test_close_button_ends_the_run(self):
        game = self.start()
        self.settled_frame(game, lambda f: ports(f) == (0x81, 0x00))
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def test_close_button_ends_a_pause(self):
        game = self.start()
        self.settled_frame(game, lambda f: counters(f) != (0, 0))
        game.hold("F1")
        time.sleep(0.2)
        self.assertTrue(game.running())
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def test_the_close_button_as_the_window_first_shows_ends_the_run(self):
        # The window manager's close sent the moment the window is mapped, before
        # the game has drawn anything, with sound (SDL's output that needs no
        # device) and at a scale of 3. A close that comes before the callback is in
        # place is lost in some starts only, so the case starts ten.
        for start in range(10):
            with self.subTest(start=start):
                with harness.Session(PROGRAM, ("0", "s"), cwd=self.dir, screen="1920x1080",
                                     env={"SDL_AUDIODRIVER": "dummy"}) as game:
                    game.request_close()
                    self.assert_clean_end(game, game.wait_exit(10))

    def test_an_empty_rom_file_is_named_and_the_close_button_ends_the_run(self):
        # invaders.h of no bytes: the set loads, all zeros where the program was,
        # so the CPU runs NOPs for ever with interrupts off and never reads input
        # port 1 (Esc cannot reach the game); the close button still ends the run.
        (self.dir / "invaders" / "invaders.h").write_bytes(b"")
        game = self.start()
        warning = "invaders/invaders.h: 0 bytes where 2048 are expected; the rest reads as 0\n"
        self.assertEqual(harness.wait_until(game.stderr, 5), warning, "named before play")
        self.assertTrue(game.stdout().endswith("\n Loading game Roms...OK"), repr(game.stdout()[-80:]))
        time.sleep(0.3)
        self.assertTrue(game.running())
        game.request_close()
        status = game.wait_exit(10)
        self.assertEqual(status, 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertEqual(game.stderr(), warning, "nothing else on standard error")

    def test_a_long_rom_file_is_named_and_plays(self):
        # invaders.g of 4096 bytes: only its first 2048 are read, and the game
        # plays as it would with the right file.
        rom = self.dir / "invaders" / "invaders.g"
        rom.write_bytes(rom.read_bytes() + b"\xff" * 2048)
        game = self.start()
        warning = "invaders/invaders.g: 4096 bytes where 2048 are expected; only the first 2048 are read\n"
        self.assertEqual(harness.wait_until(game.stderr, 5), warning)
        frame = self.settled_frame(game, lambda f: not picture_mismatches(f, NO_KEYS))
        self.assertEqual(picture_mismatches(frame, NO_KEYS)[:5], [])
        game.hold("Escape")
        self.assertEqual(game.wait_exit(10), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertEqual(game.stderr(), warning)

    def test_sound_without_a_sound_card(self):
        names = []
        for k in range(9):
            name = self.dir / f"s{k}.wav"
            with wave.open(str(name), "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(1)
                w.setframerate(11025)
                w.writeframes(bytes(128 + (i * 7) % 40 for i in range(200)))
            names.append(str(name))
        subprocess.run([DAT_TOOL, str(self.dir / "vexmoor.dat"), "-a", "-t", "SAMP", *names],
                       check=True, capture_output=True, timeout=30)
        # A card that is not there, whatever this machine has.
        game = self.start(("0", "s"), env=dict(os.environ, SDL_AUDIODRIVER="alsa", AUDIODEV="hw:7"))
        self.assertIn("\n Loading Audio Data...OK", game.stdout())
        self.settled_frame(game, lambda f: not picture_mismatches(f, NO_KEYS))
        game.hold("Escape")
        # The game plays on, silent; one line says why, and no driver noise.
        self.assertEqual(game.wait_exit(10), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertNotIn("Failure", game.stdout())
        self.assertRegex(game.stderr(), r"\Avexmoor: playing without sound: ALSA: [^\n]+\n\Z")
        self.assertFalse((self.dir / "allegro.cfg").exists(), "no configuration file written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
