"""The sound buffer the program asks its ALSA device for, seen at the device:
the program's own small one, and a player's own setting kept.

The program runs with sound under Xvfb, its default device a plug in front of the
timed sink (timed_sink.c), which logs the rate, period and buffer it is set up
with. The test program (test_rom.py) writes its sound ports as it starts; with
nothing beside it the program plays its built-in samples.

Environment: VEXMOOR_PROGRAM (the program), TIMED_SINK (the sink's library).
"""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import harness
import test_rom
import timed_sink

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
SINK = Path(os.environ.get("TIMED_SINK", str(Path(PROGRAM).parent / "tests" / "e2e" / "vexmoor_timed_sink.so")))


class SoundBuffer(unittest.TestCase):
    def device_setup(self, player_config=None):
        """(rate, channels, period, buffer) the device was set up with, once the
        program has played a while and ended cleanly with Esc."""
        scratch = Path(tempfile.mkdtemp(prefix="vexmoor-sound-buffer-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        harness.lay_out_rom_set(scratch, 0, test_rom.image())
        home = scratch / "home"
        home.mkdir()
        log = scratch / "sink.log"
        (home / ".asoundrc").write_text(timed_sink.asoundrc(SINK, log))
        if player_config is not None:
            (home / ".allegrorc").write_text(player_config)
        with harness.Session(PROGRAM, ["0", "s"], cwd=scratch, env=dict(os.environ, HOME=str(home))) as game:
            time.sleep(0.5)
            game.press("Escape")
            self.assertEqual(game.wait_exit(15), 0)
            self.assertIn("Loading Audio Data...OK", game.stdout())
            self.assertEqual(game.stderr(), "")
        played = timed_sink.read_log(log)
        self.assertTrue(played.params, f"the device was never set up: {log.read_text() if log.exists() else ''!r}")
        return played.params[-1]

    def test_the_device_gets_three_periods_of_ten_ms(self):
        self.assertEqual(self.device_setup(), (44100, 2, 446, 1338))

    def test_a_players_own_settings_are_kept(self):
        cases = [
            # their rate: the period is still 10.1 ms
            ("[sound]\nsound_freq = 22050\n", (22050, 2, 223, 669)),
            # their count of periods, our period
            ("[sound]\nalsa_numfrags = 4\n", (44100, 2, 446, 1784)),
            # the library's own defaults, set by the player
            ("[sound]\nalsa_fragsize = 1024\nalsa_numfrags = 5\n", (44100, 2, 1024, 5120)),
        ]
        for config, expected in cases:
            with self.subTest(config=config):
                self.assertEqual(self.device_setup(config), expected)


if __name__ == "__main__":
    unittest.main()
