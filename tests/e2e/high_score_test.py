"""Game 0's high score kept in invaders.hi, end to end, without game 0's ROM set:
a test program of our own sets up its high score as game 0 does, and its four
files are made to have the CRC-32s of game 0's own (four bytes at the end of
each chosen for it), which is all the program recognises the set by. Two runs
share the file as two players' would.

The test program: at reset the routine at 0x01E6 copies ROM 0x1B00-0x1BFF to RAM
0x2000-0x20FF (the high score at 0x20F4-0x20F5 comes from 0x1BF4-0x1BF5, 00 00)
and the score's two bytes are drawn at once, as they are, into DRAWN_AT; then,
each time 1P start is held at a read of port 1, it sets the score to 2000 and
draws it again.

Environment: VEXMOOR_PROGRAM (the program).
Run one test: python3 high_score_test.py GameZeroHighScore.test_the_kept_score_is_the_first_drawn
"""

import os
import shutil
import tempfile
import unittest
import zlib
from pathlib import Path

import harness

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))

# Game 0's files: offset in the address image, length, CRC-32.
GAME_ZERO_FILES = [(0x0000, 0x800, 0x734F5AD8), (0x0800, 0x800, 0x6BFACA4A),
                   (0x1000, 0x800, 0x0CCEAD96), (0x1800, 0x800, 0x14E538B0)]
DRAWN_AT = 0x2400 + 100 * 32 + 30  # column 100, the top band


def forge_crc(data: bytearray, at: int, target: int):
    """Sets data[at:at+4] so that the CRC-32 of data is target. The CRC is linear
    over GF(2) in those 32 bits, and maps them onto its own 32 one to one."""
    data[at:at + 4] = bytes(4)
    base = zlib.crc32(data)
    rows = []  # (what the input adds to the CRC, the input)
    for k in range(32):
        data[at:at + 4] = (1 << k).to_bytes(4, "little")
        rows.append((zlib.crc32(data) ^ base, 1 << k))
    for bit in range(32):
        pivot = next(r for r in range(bit, 32) if rows[r][0] >> bit & 1)
        rows[bit], rows[pivot] = rows[pivot], rows[bit]
        for r in range(32):
            if r != bit and rows[r][0] >> bit & 1:
                rows[r] = (rows[r][0] ^ rows[bit][0], rows[r][1] ^ rows[bit][1])
    change, x = target ^ base, 0
    for bit in range(32):
        if change >> bit & 1:
            x ^= rows[bit][1]
    data[at:at + 4] = x.to_bytes(4, "little")
    assert zlib.crc32(data) == target


def image(score=0x2000) -> bytes:
    """The test program; 1P start sets the score to `score` (BCD, 0x2000 is 2000)."""
    rom = bytearray((a * 7 + (a >> 8)) & 0xFF for a in range(0x5000))  # whatever; the copy's source too

    def put(address, code):
        rom[address:address + len(code)] = bytes(code)

    lo, hi = DRAWN_AT & 0xFF, DRAWN_AT >> 8
    put(0x0000, [0xF3,                     # DI
                 0xC3, 0x80, 0x00])        # JP 0x0080
    put(0x0008, [0xFB, 0xC9])              # the two interrupts: EI; RET
    put(0x0010, [0xFB, 0xC9])
    put(0x0080, [0x31, 0x00, 0x24,         # LD SP,0x2400
                 0xCD, 0xE6, 0x01,         # CALL 0x01E6: the reset copy
                 0xCD, 0x40, 0x00,         # CALL draw
                 0xFB,                     # EI
                 0xDB, 0x01,               # 008A: IN A,(1)
                 0xE6, 0x04,               # AND 0x04: 1P start
                 0xCA, 0x8A, 0x00,         # JP Z,008A
                 0x21, score & 0xFF, score >> 8,  # LD HL,score: 2000 by default
                 0x22, 0xF4, 0x20,         # LD (0x20F4),HL
                 0xCD, 0x40, 0x00,         # CALL draw
                 0xC3, 0x8A, 0x00])        # JP 008A
    put(0x0040, [0x2A, 0xF4, 0x20,         # draw: LD HL,(0x20F4)
                 0x22, lo, hi,             # LD (DRAWN_AT),HL
                 0xC9])                    # RET
    put(0x01E6, [0x21, 0x00, 0x20,         # LD HL,0x2000
                 0x11, 0x00, 0x1B,         # LD DE,0x1B00
                 0x06, 0x00,               # LD B,0: 256 bytes
                 0x1A, 0x77, 0x23, 0x13,   # 01EE: LD A,(DE); LD (HL),A; INC HL; INC DE
                 0x05,                     # DEC B
                 0xC2, 0xEE, 0x01,         # JP NZ,01EE
                 0xC9])                    # RET
    put(0x1BF4, [0x00, 0x00])
    for offset, length, crc in GAME_ZERO_FILES:
        stretch = bytearray(rom[offset:offset + length])
        forge_crc(stretch, length - 4, crc)
        rom[offset:offset + length] = stretch
    return bytes(rom)


class GameZeroHighScore(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-hiscore-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data_home = self.dir / "data"
        self.file = self.data_home / "vexmoor" / "invaders.hi"
        self.file.parent.mkdir(parents=True)
        self.file.write_bytes(b"\x50\x12")  # 1250

    def start(self, rom, games="games"):
        harness.lay_out_rom_set(self.dir / games, 0, rom)
        game = harness.Session(PROGRAM, ["0"], cwd=self.dir / games, data_home=self.data_home)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def drawn(self, game):
        frame = game.screenshot()
        return frame.video_byte(DRAWN_AT), frame.video_byte(DRAWN_AT + 1)

    def end(self, game):
        game.press("Escape")
        self.assertEqual(game.wait_exit(10), 0)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertEqual(game.stderr(), "")

    def test_the_kept_score_is_the_first_drawn(self):
        game = self.start(image())
        # Drawn once, right after the reset copy: were it drawn from anything else
        # first, it would not be drawn again.
        drawn = None

        def kept_drawn():
            nonlocal drawn
            drawn = self.drawn(game)
            return drawn == (0x50, 0x12)

        harness.wait_until(kept_drawn, 5)
        self.assertEqual(drawn, (0x50, 0x12), "drawn once, right after the reset copy")
        game.hold("1")
        self.assertTrue(harness.wait_until(lambda: self.drawn(game) == (0x00, 0x20), 5), "2000 drawn")
        self.assertTrue(harness.wait_until(lambda: self.file.read_bytes() == b"\x00\x20", 5),
                        f"the rise written in play: {self.file.read_bytes()!r}")
        self.end(game)
        self.assertEqual(self.file.read_bytes(), b"\x00\x20")
        self.assertEqual(sorted(p.name for p in self.file.parent.iterdir()), ["invaders.hi"])

    def test_two_runs_sharing_the_file_keep_the_higher_whichever_ends_last(self):
        # Both start with 1250 kept; one makes 2000, the other 3000 after it, each
        # written as it rises. The one with 2000 then still has a new high score of
        # its own to keep at its end, which must not lower the other's.
        for order in ("3000 ends first", "2000 ends first"):
            with self.subTest(order=order):
                self.file.write_bytes(b"\x50\x12")
                lower = self.start(image(0x2000), games="games-2000")
                higher = self.start(image(0x3000), games="games-3000")
                for game, score in ((lower, b"\x00\x20"), (higher, b"\x00\x30")):
                    self.assertEqual(self.drawn(game), (0x50, 0x12), "the kept score at the start")
                    game.hold("1")
                    self.assertTrue(harness.wait_until(lambda: self.drawn(game) == tuple(score), 5))
                    self.assertTrue(harness.wait_until(lambda: self.file.read_bytes() == score, 5),
                                    f"the rise written in play: {self.file.read_bytes()!r}")
                for game in ((higher, lower) if order == "3000 ends first" else (lower, higher)):
                    self.end(game)
                    self.assertEqual(self.file.read_bytes(), b"\x00\x30", "never lowered")
                    game.close()
                self.assertEqual(sorted(p.name for p in self.file.parent.iterdir()), ["invaders.hi"],
                                 "no lock or temporary file left")

    def test_other_images_of_game_zero_keep_none(self):
        rom = bytearray(image())
        rom[0x0900] ^= 0x01  # one bit of invaders.g: another CRC
        game = self.start(bytes(rom))
        self.assertEqual(self.drawn(game), (0x00, 0x00), "the game's own score")
        game.hold("1")
        self.assertTrue(harness.wait_until(lambda: self.drawn(game) == (0x00, 0x20), 5), "2000 drawn")
        self.end(game)
        self.assertEqual(self.file.read_bytes(), b"\x50\x12", "not game 0's set: its file untouched")


if __name__ == "__main__":
    unittest.main()
