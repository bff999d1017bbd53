"""Run-ahead end to end: the picture shown runs frames ahead of the board.

The test program counts, at each RST 10h (once a frame), the frames in which the
right control is up, into a 16-bit word on the screen; Right held stops the
count. Without run-ahead, what the window shows is the board's count at some
tick, so nothing shown is ever above the count Right freezes. With --run-ahead 2
each frame shows the count two frames on, with the controls held then: until
Right reaches the game the window shows one or two above the count it then
freezes at, and the count shown goes back to it.

Environment: VEXMOOR_PROGRAM (the program).
Run one test: python3 run_ahead_test.py RunAhead.test_picture_shows_frames_the_board_has_not_run
"""

import os
import shutil
import tempfile
import threading
import time
import unittest
from pathlib import Path

import harness
import test_rom
import waiting_roms

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
COUNT = waiting_roms.WIDE_08  # the 16-bit count, low byte first


def _lo(word):
    return word & 0xFF


def _hi(word):
    return word >> 8


def frames_with_right_up_image() -> bytes:
    clear = bytes([0xAF,                                  # 0040 XOR A
                   0x32, _lo(COUNT), _hi(COUNT),
                   0x32, _lo(COUNT + 1), _hi(COUNT + 1),
                   0xFB,                                  # 0047 EI
                   0x76,                                  # 0048 HALT
                   0x18, 0xFD])                           # 0049 JR 0048
    # The main loop only halts, so the handler may leave A, F and HL changed.
    count_unless_right = bytes([0xDB, 0x01,               # IN A,(1)
                                0xE6, 0x40,               # AND 0x40: right
                                0x20, 0x07,               # JR NZ,over the count
                                0x2A, _lo(COUNT), _hi(COUNT),  # LD HL,(COUNT)
                                0x23,                     # INC HL
                                0x22, _lo(COUNT), _hi(COUNT),  # LD (COUNT),HL
                                0xFB,                     # EI
                                0xC9])                    # RET
    return test_rom.program_image(clear, bytes([0xFB, 0xC9]), count_unless_right)


class RunAhead(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-runahead-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, frames_with_right_up_image())

    def counts_around_right(self, frames_ahead):
        """The counts the window shows, read every 2 ms or so, from half a second
        before Right goes down to half a second after; the count the game had
        when it saw Right, read afterwards."""
        args = ["0"] if frames_ahead == 0 else ["0", "--run-ahead", str(frames_ahead)]
        with harness.Session(PROGRAM, args, cwd=self.dir) as game:
            reader = harness.PixelReader(game.xserver.display)
            try:
                seen, frozen = self.follow_right(game, reader)
            finally:
                reader.close()  # while its server is there
            game.hold("Escape")
            self.assertEqual(game.wait_exit(10), 0)
            self.assertEqual(game.stderr(), "")
        self.assertEqual(len(set(frozen)), 1, "Right held stops the count")
        self.assertGreater(frozen[0], 30, "the game counted before Right went down")
        return seen, frozen[0]

    @staticmethod
    def follow_right(game, reader):
        points = waiting_roms.counter_points(COUNT, 1)
        seen = []
        stop = threading.Event()

        def follow():
            while not stop.is_set():
                colours = reader.read(game.window, points)
                if colours is not None:
                    seen.append(waiting_roms.word_from(colours))
                time.sleep(0.002)

        time.sleep(1.0)
        follower = threading.Thread(target=follow, daemon=True)
        follower.start()
        time.sleep(0.5)
        game.key_down("Right")
        time.sleep(0.5)
        stop.set()
        follower.join(5)
        frozen = [waiting_roms.word_from(reader.read(game.window, points)) for _ in range(3)]
        game.key_up("Right")
        return seen, frozen

    def test_picture_shows_frames_the_board_has_not_run(self):
        seen, frozen = self.counts_around_right(0)
        self.assertEqual(max(seen), frozen, "without run-ahead the window shows the board's own counts")
        seen, frozen = self.counts_around_right(2)
        self.assertIn(max(seen) - frozen, (1, 2), "two frames ahead, until Right reached the game")
        self.assertEqual(seen[-1], frozen)


if __name__ == "__main__":
    unittest.main(verbosity=2)
