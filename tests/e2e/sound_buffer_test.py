"""The sound's way out, seen at the device: the small buffer the program's own
driver asks for (through SDL's ALSA output), a player's [sound] keys that do not
change it, the library's own ALSA driver where a player's digi_card names it
(with its small buffer, and the player's own settings kept), nothing opened with
sound off, and a game that plays on silent, with one line saying why, where no
device opens.

The program runs with sound under Xvfb, its default ALSA device a plug in front
of the timed sink (timed_sink.c), which logs the rate, period and buffer it is
set up with. The test program (test_rom.py) writes its sound ports as it starts;
with nothing beside it the program plays its built-in samples.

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

# Two buffers of 128 frames at 44100 Hz: SDL's ALSA output keeps two periods of the
# size the driver asks for.
OURS = (44100, 2, 128, 256)
NO_SOUND = "vexmoor: playing without sound: "
# The names of SDL's audio threads (its output and its ALSA device watch).
AUDIO_THREADS = ("SDLAudioP", "SDLHotplugALSA")


class SoundBuffer(unittest.TestCase):
    def play(self, args=("0", "s"), player_config=None, env=None):
        """Runs the program a while and ends it with Esc: (the device's setups
        from the sink's log, or None if it was never opened; the game's standard
        error; the names of its threads while it played)."""
        scratch = Path(tempfile.mkdtemp(prefix="vexmoor-sound-buffer-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        harness.lay_out_rom_set(scratch, 0, test_rom.image())
        home = scratch / "home"
        home.mkdir()
        log = scratch / "sink.log"
        (home / ".asoundrc").write_text(timed_sink.asoundrc(SINK, log))
        if player_config is not None:
            (home / ".allegrorc").write_text(player_config)
        environment = {k: v for k, v in os.environ.items() if k != "AUDIODEV"}
        environment.update(HOME=str(home), SDL_AUDIODRIVER="alsa")
        environment.update(env or {})
        with harness.Session(PROGRAM, args, cwd=scratch, env=environment) as game:
            time.sleep(0.5)
            threads = [p.read_text().strip() for p in Path(f"/proc/{game.proc.pid}/task").glob("*/comm")]
            game.press("Escape")
            self.assertEqual(game.wait_exit(15), 0)
            self.assertTrue(game.stdout().endswith(harness.FAREWELL), game.stdout()[-200:])
            if "s" in args:
                self.assertIn("Loading Audio Data...OK", game.stdout())
            stderr = game.stderr()
        setups = timed_sink.read_log(log).params if log.exists() else None
        return setups, stderr, threads

    def device_setup(self, player_config=None):
        """(rate, channels, period, buffer) the device was last set up with; the
        program's standard error stays empty."""
        setups, stderr, _ = self.play(player_config=player_config)
        self.assertEqual(stderr, "")
        self.assertTrue(setups, "the device was never set up")
        return setups[-1]

    def test_the_device_gets_two_buffers_of_128_frames(self):
        self.assertEqual(self.device_setup(), OURS)

    def test_a_players_sound_keys_leave_our_buffer_alone(self):
        for config in ("[sound]\nalsa_fragsize = 1024\nalsa_numfrags = 5\n",
                       "[sound]\nsound_freq = 22050\n",
                       "[sound]\ndigi_card = VXSD\n"):  # our driver, named
            with self.subTest(config=config):
                self.assertEqual(self.device_setup(config), OURS)

    def test_digi_card_alsa_picks_the_librarys_driver_with_its_small_buffer(self):
        cases = [
            # three periods of 10.1 ms at the library's 44100 Hz
            ("", (44100, 2, 446, 1338)),
            # the player's rate: the period is still 10.1 ms
            ("sound_freq = 22050\n", (22050, 2, 223, 669)),
            # their count of periods, our period
            ("alsa_numfrags = 4\n", (44100, 2, 446, 1784)),
            # the library's own defaults, set by the player
            ("alsa_fragsize = 1024\nalsa_numfrags = 5\n", (44100, 2, 1024, 5120)),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.assertEqual(self.device_setup("[sound]\ndigi_card = ALSA\n" + keys), expected)

    def test_sound_off_opens_nothing_of_the_audio(self):
        setups, stderr, threads = self.play(args=("0",))
        self.assertIsNone(setups, "the device was opened with sound off")
        self.assertEqual(stderr, "")
        self.assertFalse([t for t in threads if t.startswith(AUDIO_THREADS)], threads)
        # With sound on, the same names are there: the check above can see them.
        _, _, threads = self.play()
        self.assertTrue([t for t in threads if t.startswith(AUDIO_THREADS[0])], threads)

    def test_without_a_device_the_game_plays_silent_and_one_line_says_why(self):
        cases = [
            # no such card behind ALSA
            ({"AUDIODEV": "hw:7"}, "ALSA"),
            # no such output at all
            ({"SDL_AUDIODRIVER": "nonesuch"}, "nonesuch"),
        ]
        for env, named in cases:
            with self.subTest(env=env):
                setups, stderr, threads = self.play(env=env)
                self.assertIsNone(setups)
                self.assertTrue(stderr.startswith(NO_SOUND) and stderr.endswith("\n"), repr(stderr))
                self.assertEqual(stderr.count("\n"), 1, repr(stderr))
                self.assertIn(named, stderr)
                self.assertFalse([t for t in threads if t.startswith(AUDIO_THREADS[0])], threads)


if __name__ == "__main__":
    unittest.main()
