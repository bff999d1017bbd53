"""The window-less board (demo_headless) itself: its pictures come from the board's
picture, its script reaches the board's controls (the pause and the quit control
included), a state it saves and loads back puts the game exactly where it was, and
a bad command line is refused with a message.

Environment: DEMO_HEADLESS (the tool), DEMO_IMAGE (the game's ROM image).
"""

import os
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

import demo_screen as screen
import harness

TOOL = os.environ.get("DEMO_HEADLESS", "demo_headless")
IMAGE = os.environ.get("DEMO_IMAGE", "boglight.bin")
START = ["in", "300", "coin", "in", "310", "none", "in", "320", "start1", "in", "330", "none"]


def run(ticks, *events, timeout=60):
    return subprocess.run([TOOL, IMAGE, str(ticks), *map(str, events)],
                          capture_output=True, text=True, timeout=timeout)


def sound_ticks(result):
    return [int(line.split()[1]) for line in result.stdout.splitlines() if line.startswith("tick ")]


def last_line(result):
    return result.stdout.splitlines()[-1] if result.stdout else ""


class Headless(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-headless-"))

    def tearDown(self):
        for f in self.dir.iterdir():
            f.unlink()
        self.dir.rmdir()

    def picture(self, name):
        frame = harness.parse_ppm((self.dir / name).read_bytes())
        self.assertEqual((frame.width, frame.height), (224, 256))
        return frame

    def test_pictures_show_the_game(self):
        result = run(800, *START, "shot", 200, self.dir / "attract.ppm",
                     "shot", 700, self.dir / "play.ppm")
        self.assertEqual(result.returncode, 0, result.stderr)
        attract = self.picture("attract.ppm")
        self.assertTrue(screen.title_shown(attract))
        self.assertEqual(screen.band_faults(attract), [])
        play = self.picture("play.ppm")
        self.assertTrue(screen.ground_shown(play))
        self.assertIsNotNone(screen.barrel_column(play), "the battery is on the field")

    def test_pause_holds_the_game_until_resumed(self):
        result = run(2000, *START, "in", 700, "pause", "in", 705, "none",
                     "shot", 800, self.dir / "a.ppm", "shot", 1400, self.dir / "b.ppm",
                     "in", 1500, "resume", "in", 1505, "none", "shot", 1900, self.dir / "c.ppm")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(last_line(result).split()[:2], ["ran", "2000"])
        writes = sound_ticks(result)
        self.assertEqual([t for t in writes if 701 < t < 1500], [], "silent while paused")
        self.assertTrue([t for t in writes if t > 1500], "sound again after resume")
        a, b, c = (self.picture(n) for n in ("a.ppm", "b.ppm", "c.ppm"))
        self.assertEqual(a.rgb, b.rgb, "the picture is frozen while paused")
        self.assertNotEqual(b.rgb, c.rgb, "and moves again after resume")

    def test_a_pause_never_resumed_ends_at_the_last_tick(self):
        result = run(600, "in", 300, "pause")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(last_line(result).split()[:2], ["ran", "600"])

    def test_quit_ends_the_run_at_a_read_of_port_1(self):
        # The game reads port 1 every other tick; tick 0 holds from the start.
        for at in (0, 400):
            with self.subTest(at=at):
                result = run(5000, *START, "in", at, "quit")
                self.assertEqual(result.returncode, 0, result.stderr)
                words = last_line(result).split()
                self.assertEqual(words[0], "ran")
                self.assertIn(int(words[1]), range(at, at + 3))

    def test_a_state_loaded_back_puts_the_game_exactly_where_it_was(self):
        # Saved at 800 while the battery moves, loaded at 1100: RAM, registers and
        # everything else as at 800 (the state saved again right after the load is
        # the same file), the picture as at 800, and the game goes on from there
        # exactly as it did, the same control held: 1400 shows what 1100 showed.
        d = self.dir
        result = run(1500, *START, "in", 600, "right,fire", "in", 700, "left",
                     "shot", 800, d / "at800.ppm", "save", 800, d / "at800.state",
                     "shot", 1100, d / "at1100.ppm",
                     "load", 1100, d / "at800.state", "save", 1100, d / "loaded.state",
                     "shot", 1100, d / "loaded.ppm", "shot", 1400, d / "at1400.ppm")
        self.assertEqual(result.returncode, 0, result.stderr)
        saved = (d / "at800.state").read_bytes()
        self.assertEqual((d / "loaded.state").read_bytes(), saved)
        self.assertNotEqual(self.picture("at1100.ppm").rgb, self.picture("at800.ppm").rgb,
                            "the game moved on after the save")
        self.assertEqual(self.picture("loaded.ppm").rgb, self.picture("at800.ppm").rgb)
        self.assertEqual(self.picture("at1400.ppm").rgb, self.picture("at1100.ppm").rgb)
        # And in a board started afresh, as after quitting and starting again.
        again = run(400, "in", 0, "left", "load", 50, d / "at800.state", "save", 50, d / "again.state",
                    "shot", 50, d / "again50.ppm", "shot", 350, d / "again350.ppm")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual((d / "again.state").read_bytes(), saved)
        self.assertEqual(self.picture("again50.ppm").rgb, self.picture("at800.ppm").rgb)
        self.assertEqual(self.picture("again350.ppm").rgb, self.picture("at1100.ppm").rgb)

    def test_the_state_file_holds_its_fields_where_the_format_says(self):
        result = run(400, *START, "save", 390, self.dir / "s.state")
        self.assertEqual(result.returncode, 0, result.stderr)
        data = (self.dir / "s.state").read_bytes()
        magic, version, game, rom_crc, length = struct.unpack_from("<4sHHII", data)
        self.assertEqual((magic, version, game, length), (b"VXST", 1, 0, 36 + 8192))
        image = Path(IMAGE).read_bytes()
        self.assertEqual(rom_crc, zlib.crc32(image + bytes(0x5000 - len(image))))
        self.assertEqual(len(data), 16 + length + 4)
        self.assertEqual(struct.unpack_from("<I", data, len(data) - 4)[0], zlib.crc32(data[:-4]))
        sp = struct.unpack_from("<H", data, 16 + 14)[0]
        self.assertIn(sp, range(0x2300, 0x2401), "SP in the demo's stack")

    def test_bad_command_lines_are_refused(self):
        big = self.dir / "big.bin"
        big.write_bytes(bytes(0x2001))
        cases = [
            ("no tick count", [IMAGE], 2, "usage"),
            ("tick count not a number", [IMAGE, "ten"], 2, "bad tick count ten"),
            ("unknown control", [IMAGE, "10", "in", "5", "coin,jump"], 2, "bad event at in"),
            ("empty control", [IMAGE, "10", "in", "5", "coin,"], 2, "bad event at in"),
            ("tick not a number", [IMAGE, "10", "in", "5x", "coin"], 2, "bad event at in"),
            ("event cut short", [IMAGE, "10", "shot", "5"], 2, "bad event at shot"),
            ("unknown event", [IMAGE, "10", "press", "5", "coin"], 2, "bad event at press"),
            ("no image", [self.dir / "missing.bin", "10"], 1, "cannot read"),
            ("image too large", [big, "10"], 1, "larger than 8 KiB"),
            ("picture not writable", [IMAGE, "10", "shot", "5", self.dir / "no" / "p.ppm"], 1,
             "p.ppm"),
            ("state not writable", [IMAGE, "10", "save", "5", self.dir / "no" / "s.state"], 1,
             "cannot save"),
            ("no state to load", [IMAGE, "10", "load", "5", self.dir / "none.state"], 1,
             "cannot load"),
            ("a state of another image", [IMAGE, "10", "load", "5", self.dir / "other.state"], 1,
             "other ROM image"),
        ]
        # A state of the same game from an image with one byte more after its end.
        other = self.dir / "other.bin"
        other.write_bytes(Path(IMAGE).read_bytes() + b"\x01")
        subprocess.run([TOOL, other, "10", "save", "5", self.dir / "other.state"], check=True,
                       capture_output=True, timeout=30)
        for what, args, status, message in cases:
            with self.subTest(what):
                result = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("ran ", result.stdout)


if __name__ == "__main__":
    unittest.main()
