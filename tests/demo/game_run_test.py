"""The demo game itself on a window-less board (demo_headless): a scripted game in
which the player holds fire and stays put, with every sound port write logged.
Ticks come every 20000 instructions, so the run is the same every time.

Environment: DEMO_HEADLESS (the tool), DEMO_IMAGE (the game's ROM image).
"""

import os
import subprocess
import unittest

FIRE_FROM = 600
SCRIPT = [(300, "coin"), (310, "none"), (320, "start1"), (330, "none"), (FIRE_FROM, "fire")]
TICKS = 20000


def run_game():
    args = [os.environ["DEMO_HEADLESS"], os.environ["DEMO_IMAGE"], str(TICKS)]
    for tick, controls in SCRIPT:
        args += ["in", str(tick), controls]
    result = subprocess.run(args, capture_output=True, text=True, timeout=120)
    writes = []
    for line in result.stdout.splitlines():
        words = line.split()
        if words[:1] == ["tick"] and len(words) == 5:
            writes.append((int(words[1]), int(words[3]), int(words[4], 16)))
    return result, writes


def edges(writes, port):
    """(tick, rising bits, falling bits) of each change of `port`."""
    last = 0
    out = []
    for tick, p, value in writes:
        if p == port:
            out.append((tick, value & ~last, last & ~value))
            last = value
    return out


class ScriptedGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result, cls.writes = run_game()

    def test_runs_to_the_end_with_the_stack_in_work_ram(self):
        self.assertEqual(self.result.returncode, 0, self.result.stdout[-500:])
        self.assertIn(f"ran {TICKS} ticks", self.result.stdout)

    def test_all_nine_sound_bits_rise_and_fall(self):
        for port, bits in ((3, 0x0F), (5, 0x1F)):
            rose = fell = 0
            for _, up, down in edges(self.writes, port):
                rose |= up
                fell |= down
            self.assertEqual(rose & bits, bits, f"port {port} bits that rose: {rose:02X}")
            self.assertEqual(fell & bits, bits, f"port {port} bits that fell: {fell:02X}")

    def test_silent_until_a_game_starts_and_no_shot_before_fire(self):
        first = [(t, p) for t, p, v in self.writes if v]
        self.assertTrue(first)
        self.assertGreater(first[0][0], 320)
        shots = [t for t, up, _ in edges(self.writes, 3) if up & 0x02]
        self.assertTrue(shots)
        self.assertGreaterEqual(shots[0], FIRE_FROM)

    def test_march_notes_sound_one_at_a_time_in_turn(self):
        steps = [up & 0x0F for _, up, _ in edges(self.writes, 5) if up & 0x0F]
        self.assertGreater(len(steps), 20)
        order = [s.bit_length() - 1 if bin(s).count("1") == 1 else None for s in steps]
        self.assertNotIn(None, order, f"steps with other than one note: {steps[:20]}")
        for a, b in zip(order, order[1:]):
            self.assertEqual(b, (a + 1) % 4, f"notes out of turn: {order[:20]}")

    def test_the_lantern_hum_stops_each_time_it_starts(self):
        hum = [(t, up & 1, down & 1) for t, up, down in edges(self.writes, 3) if (up | down) & 1]
        self.assertTrue(hum, "the lantern ship never flew")
        starts = [t for t, up, _ in hum if up]
        stops = [t for t, _, down in hum if down]
        self.assertEqual(len(starts), len(stops))
        self.assertTrue(all(a < b for a, b in zip(starts, stops)))


if __name__ == "__main__":
    unittest.main()
