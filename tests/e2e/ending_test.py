"""How a run ends when it is not the player's Esc at a read of the game: a tap of
Esc, Esc in a pause, the stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), also with
a console that takes nothing, Esc or SIGTERM after a load that followed a save a
slow disk holds, the X server lost under the game (with writes under way, and while
the console is silenced), either of these during a screen-mode switch, a second
signal while the program ends, the library's set-up refused and the wait for the
keys failed; and the saves on the disk, whole and named, by the end. Every ending
is clean: the status it should be, its line, and no core file (the core size limit
is raised for every run, and the program starts in a scratch directory that is
looked at afterwards).

Environment: VEXMOOR_PROGRAM (the program), FAILING_SETUP, SLOW_FSYNC and
FAILING_KEY_WAIT (the preloads that refuse or hold one set-up call, slow every
save down and fail the wait for the keys).
Run one test: python3 ending_test.py Ending.test_the_x_server_killed
"""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zlib
from pathlib import Path

import harness
import test_rom

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
FAILING_SETUP = os.environ.get("FAILING_SETUP")
SLOW_FSYNC = os.environ.get("SLOW_FSYNC")
FAILING_KEY_WAIT = os.environ.get("FAILING_KEY_WAIT")

LOST_DISPLAY = "\nFailure: lost the display\n"
# Every wait for the program's end: far above what any ending takes.
END_TIMEOUT = 20
# A signal's end with a console that takes nothing: the program waits a quarter of a
# second for its last lines, and is gone some 0.3 s after the signal (0.4 s at most
# seen beside a build); a console that held the end would hold it for ever.
HELD_CONSOLE_END = 3.0
# A lost display with writes held by a disk that never answers: one grace of 5 s for
# them all (5.1 s seen), where a grace for each would take 10 s or more.
ONE_GRACE_END = 8.0
# After F11, when the signal or the server's death comes: the switch starts within a
# few milliseconds of the key (its look passes the request to the presenter at once)
# and lasts some 35 ms.
SWITCH_DELAYS = (0.004, 0.008, 0.012)
STATE_FILE_SIZE = 16 + 36 + 0x2000 + 4


def counters_of(game):
    """The test program's two interrupt counts, as the window shows them now."""
    frame = game.screenshot()
    return frame.video_byte(test_rom.COUNT_08), frame.video_byte(test_rom.COUNT_10)


def stopped_line(sig):
    return f"the game was stopped by signal {int(sig)}\n"


class Ending(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-ending-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, test_rom.image())
        # As `ulimit -c unlimited`: a crash would leave its core file in self.dir.
        limits = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (limits[1], limits[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, limits)

    def start(self, env=None, **streams):
        game = harness.Session(PROGRAM, ["0"], cwd=self.dir, env=dict(os.environ, **env) if env else None,
                               **streams)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def assert_no_core(self):
        self.assertEqual([f.name for f in self.dir.iterdir() if f.name.startswith("core")], [])

    def assert_stopped_by(self, game, sig, status, farewell=True):
        self.assertEqual(status, 128 + sig, game.stderr())
        self.assertEqual(game.stderr(), stopped_line(sig))
        if farewell:
            self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
        self.assertNotIn("Failure", game.stdout())
        self.assert_no_core()

    def assert_display_lost(self, game, status):
        self.assertEqual(status, 1, game.stderr())
        self.assertTrue(game.stdout().endswith(LOST_DISPLAY), repr(game.stdout()[-200:]))
        self.assertEqual(game.stderr(), "", "nothing of Xlib's or the C++ runtime's")
        self.assert_no_core()

    def switch_screen_mode(self, game, delay):
        """F11 down and up, then `delay` seconds: a moment within the switch."""
        game.key_down("F11")
        game.key_up("F11")
        time.sleep(delay)

    # ---- Esc
    def test_a_tap_of_escape_ends_the_run_in_play_and_in_a_pause(self):
        for paused in (False, True):
            with self.subTest(paused=paused):
                game = self.start()
                if paused:
                    game.hold("F1")
                game.tap("Escape")
                status = game.wait_exit(END_TIMEOUT)
                self.assertEqual(status, 0)
                self.assertTrue(game.stdout().endswith(harness.FAREWELL))
                self.assertEqual(game.stderr(), "")

    # ---- signals
    def test_stop_signals_in_play_end_the_run_as_escape_does(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(sig.name):
                game = self.start()
                game.proc.send_signal(sig)
                self.assert_stopped_by(game, sig, game.wait_exit(END_TIMEOUT))

    def test_signals_ignored_at_start_stay_ignored_in_play(self):
        # As a shell's background job and nohup start a program.
        ignored = (signal.SIGINT, signal.SIGHUP)
        before = [signal.signal(sig, signal.SIG_IGN) for sig in ignored]
        try:
            game = self.start()
        finally:
            for sig, handler in zip(ignored, before):
                signal.signal(sig, handler)
        for sig in ignored:
            game.proc.send_signal(sig)
        game.press("Escape")
        self.assertEqual(game.wait_exit(END_TIMEOUT), 0, game.stderr())
        self.assertEqual(game.stderr(), "")

    def test_a_console_that_takes_nothing_does_not_hold_a_signal_in_play(self):
        # Standard output, standard error or both a pipe that nobody reads (a
        # terminal stopped with Ctrl-S, a log reader that hangs), full by the time
        # the signal comes: the farewell and the signal's line cannot be written,
        # and are dropped.
        for full in (("stdout",), ("stderr",), ("stdout", "stderr")):
            with self.subTest(full=full):
                pipes = {name: harness.unread_pipe() for name in full}
                for read_end, write_end in pipes.values():
                    self.addCleanup(os.close, read_end)
                game = self.start(**{name: write_end for name, (_, write_end) in pipes.items()})
                for _, write_end in pipes.values():
                    harness.fill_pipe(write_end)
                    os.close(write_end)
                signalled = time.monotonic()
                game.proc.send_signal(signal.SIGTERM)
                status = game.wait_exit(END_TIMEOUT)
                self.assertLess(time.monotonic() - signalled, HELD_CONSOLE_END, "the console held the end")
                self.assertEqual(status, 128 + signal.SIGTERM)
                if "stderr" not in full:
                    self.assertEqual(game.stderr(), stopped_line(signal.SIGTERM))
                if "stdout" not in full:
                    self.assertTrue(game.stdout().endswith(harness.FAREWELL))
                self.assert_no_core()

    def test_a_second_signal_while_ending_ends_at_once(self):
        # The first signal's ending waits for a save that a slow disk holds; the
        # second ends the process there, before the farewell.
        game, _ = self.start_a_slow_save()
        game.proc.send_signal(signal.SIGTERM)
        time.sleep(0.2)  # the save has some 1.3 s of its fsync left
        game.proc.send_signal(signal.SIGINT)
        self.assertEqual(game.wait_exit(END_TIMEOUT), 128 + signal.SIGINT, game.stderr())
        self.assertNotIn("Thank you", game.stdout(), "the second signal waited for the save")
        self.assertEqual(game.stderr(), "")
        self.assert_no_core()

    # ---- a lost display
    def test_sigterm_then_the_x_server_killed(self):
        game = self.start()
        game.proc.send_signal(signal.SIGTERM)
        game.xserver.proc.kill()
        # The farewell comes only when the shutdown got past the display in time.
        self.assert_stopped_by(game, signal.SIGTERM, game.wait_exit(END_TIMEOUT), farewell=False)

    def test_the_x_server_killed(self):
        game = self.start()
        game.xserver.proc.kill()
        self.assert_display_lost(game, game.wait_exit(END_TIMEOUT))

    def start_a_slow_save(self, key="F5", directory=Path("state", "vexmoor"), temporary=".invaders-0.state.*",
                          fsync_ms=1500, before=None):
        """The game started with every fsync `fsync_ms` long, `before(game)` run
        if given, and `key` pressed (F5, a save): returns once the save's temporary
        file (`temporary` in `directory`, below the scratch directory) is there,
        with a function that lists it."""
        save_dir = self.dir / directory
        game = self.start(env={"HOME": str(self.dir), "XDG_STATE_HOME": str(self.dir / "state"),
                               "LD_PRELOAD": SLOW_FSYNC, "VEXMOOR_FSYNC_DELAY_MS": str(fsync_ms)})
        if before is not None:
            before(game)
        game.tap(key)

        def temporary_files():
            return sorted(p.name for p in save_dir.glob(temporary)) if save_dir.exists() else []

        self.assertTrue(harness.wait_until(temporary_files, 10), "the save never started")
        return game, temporary_files

    def test_a_load_after_a_slow_save_neither_freezes_the_game_nor_holds_its_end(self):
        # Paused, F5; played on, paused again, F7: the load puts back the saved
        # game at once from the save's own copy, while the save's fsync still
        # lasts, and the game plays on from it. Esc or SIGTERM then ends the run,
        # and the program as soon as the save is on the disk, whole. Measured in
        # runs beside a build: the loaded game on screen 31-39 ms after F7, every
        # check done 1.05-1.11 s after the save began, the end 6.01-6.05 s after.
        fsync_seconds = 6.0
        for ending in ("Escape", signal.SIGTERM):
            with self.subTest(ending=getattr(ending, "name", ending)):
                for leftover in (self.dir / "state" / "vexmoor").glob("*"):
                    leftover.unlink()
                paused = {}

                def pause_with_counts(game):
                    self.assertTrue(harness.wait_until(lambda: counters_of(game) != (0, 0), 5), "the game runs")
                    game.hold("F1")
                    paused["counts"] = counters_of(game)

                game, temporary_files = self.start_a_slow_save(fsync_ms=int(fsync_seconds * 1000),
                                                               before=pause_with_counts)
                save_started = time.monotonic()
                saved = paused["counts"]
                game.hold("F2")
                self.assertTrue(harness.wait_until(lambda: counters_of(game) != saved, 2), "played on")
                game.hold("F1")
                self.assertNotEqual(counters_of(game), saved)
                game.tap("F7")
                self.assertTrue(harness.wait_until(lambda: counters_of(game) == saved, 1.5), "the saved game")
                game.hold("F2")
                self.assertTrue(harness.wait_until(lambda: counters_of(game) != saved, 1.5), "played on from it")
                self.assertNotEqual(temporary_files(), [], "all this while the save was still under way")

                if ending == "Escape":
                    game.tap("Escape")
                else:
                    game.proc.send_signal(ending)
                status = game.wait_exit(END_TIMEOUT)
                ended = time.monotonic()
                if ending == "Escape":
                    self.assertEqual(status, 0, game.stderr())
                    self.assertEqual(game.stderr(), "")
                else:
                    self.assert_stopped_by(game, ending, status)
                self.assertTrue(game.stdout().endswith(harness.FAREWELL), repr(game.stdout()[-200:]))
                self.assertLess(ended - save_started, fsync_seconds + 2.0, "the end waited only for the save")
                self.assertEqual(temporary_files(), [])
                self.assert_whole_state(self.dir / "state" / "vexmoor" / "invaders-0.state")
                game.close()

    def assert_whole_state(self, path):
        saved = path.read_bytes()
        self.assertEqual(len(saved), STATE_FILE_SIZE)
        self.assertEqual(saved[:4], b"VXST")
        self.assertEqual(zlib.crc32(saved[:-4]), int.from_bytes(saved[-4:], "little"), "the state is whole")

    def test_a_save_under_way_is_finished_when_the_display_is_lost(self):
        game, temporary_files = self.start_a_slow_save()
        game.xserver.proc.kill()
        self.assert_display_lost(game, game.wait_exit(END_TIMEOUT))
        self.assertEqual(temporary_files(), [], "the save's temporary file was left behind")
        self.assert_whole_state(self.dir / "state" / "vexmoor" / "invaders-0.state")

    def test_writes_held_by_the_disk_get_one_grace_in_all(self):
        # Every fsync 30 s, as on a disk that no longer answers: a save under way, a
        # screenshot queued behind it, and the run's end with its own writes. The
        # ending waits once for all of them, then goes without them.
        game, _ = self.start_a_slow_save(fsync_ms=30000)
        game.tap("F12")
        killed = time.monotonic()
        game.xserver.proc.kill()
        status = game.wait_exit(END_TIMEOUT)
        self.assertLess(time.monotonic() - killed, ONE_GRACE_END, "more than one grace")
        self.assert_display_lost(game, status)

    def test_a_lost_display_is_said_while_the_console_is_silenced(self):
        # The sound driver starts with the program's standard streams pointed at
        # /dev/null (a preload holds it there for 3 s); the library's own thread
        # meets the loss meanwhile, and its failure line still reaches the console.
        mark = self.dir / "sound-starting"
        server = harness.Xserver()
        self.addCleanup(server.stop)
        env = dict(server.env(), LD_PRELOAD=FAILING_SETUP, VEXMOOR_SLOW_SETUP="install_sound",
                   VEXMOOR_SLOW_SETUP_MS="3000", VEXMOOR_SLOW_SETUP_MARK=str(mark))
        with subprocess.Popen([PROGRAM, "0", "s"], cwd=self.dir, env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
            try:
                proc.stdin.write(b"\n")
                proc.stdin.close()
                self.assertTrue(harness.wait_until(mark.exists, END_TIMEOUT), "the sound driver never started")
                server.proc.kill()
                proc.wait(END_TIMEOUT)  # its few lines fit in the pipes
                out, err = proc.stdout.read(), proc.stderr.read()
            finally:
                proc.kill()
        self.assertEqual(proc.returncode, 1, err)
        self.assertTrue(out.decode().endswith("Press any key to continue\n" + LOST_DISPLAY), out[-200:])
        self.assertEqual(err, b"")
        self.assert_no_core()

    def test_a_screenshot_under_way_is_on_the_disk_before_it_has_its_name(self):
        # F12 with no user-dirs.dirs: the picture goes to ~/Pictures/Vexmoor. Its
        # fsync comes before the rename, so while the slow fsync lasts only the
        # temporary file is there; the lost display's ending then waits for it.
        shots = Path("Pictures", "Vexmoor")
        game, temporary_files = self.start_a_slow_save("F12", shots, ".invaders-*.png.*")
        self.assertEqual(list((self.dir / shots).glob("*.png")), [], "named before it was on the disk")
        game.xserver.proc.kill()
        self.assert_display_lost(game, game.wait_exit(END_TIMEOUT))
        self.assertEqual(temporary_files(), [], "the screenshot's temporary file was left behind")
        [png] = (self.dir / shots).glob("*.png")
        data = png.read_bytes()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(data[-8:-4], b"IEND", "the picture is whole")

    def test_each_file_is_on_the_disk_before_its_name_and_its_name_after(self):
        # F5 and F12 with the program's file calls traced: each file's fsync, then
        # the rename that gives it its name, then an fsync of that directory, so
        # that neither the data nor the name can be lost to a crash after the
        # message says it was saved.
        log = self.dir / "calls"
        game = harness.Session(shutil.which("strace"),
                               ["-f", "-qq", "-y", "-s", "4096", "-e", "trace=fsync,rename,renameat,renameat2",
                                "-o", str(log), PROGRAM, "0"],
                               cwd=self.dir, env=dict(os.environ, HOME=str(self.dir),
                                                      XDG_STATE_HOME=str(self.dir / "state")))
        game.__enter__()
        self.addCleanup(game.close)
        state = self.dir / "state" / "vexmoor" / "invaders-0.state"
        shots = self.dir / "Pictures" / "Vexmoor"
        game.tap("F5")
        self.assertTrue(harness.wait_until(state.exists, 10), "the state saved")
        game.tap("F12")
        self.assertTrue(harness.wait_until(lambda: list(shots.glob("*.png")), 10), "the screenshot saved")
        game.tap("Escape")
        self.assertEqual(game.wait_exit(END_TIMEOUT), 0, game.stderr())
        [png] = shots.glob("*.png")
        calls = log.read_text().splitlines()

        def first(match, after=-1):
            return next((k for k, call in enumerate(calls) if k > after and match(call)), None)

        for final in (state, png):
            with self.subTest(final.name):
                synced = first(lambda c: c.split()[1].startswith("fsync(")
                               and f"<{final.parent}/.{final.name}." in c)
                named = first(lambda c: "rename" in c.split()[1] and f'"{final}"' in c and c.endswith("= 0"))
                self.assertIsNotNone(synced, "the file synced")
                self.assertIsNotNone(named, "the file named")
                self.assertLess(synced, named, "synced before it is named")
                self.assertIsNotNone(first(lambda c: c.split()[1].startswith("fsync(")
                                           and f"<{final.parent}>)" in c, after=named),
                                     "its directory synced after the rename")

    # ---- during a screen-mode switch
    def test_sigint_during_a_mode_switch(self):
        for delay in SWITCH_DELAYS:
            with self.subTest(delay=delay):
                game = self.start()
                self.switch_screen_mode(game, delay)
                game.proc.send_signal(signal.SIGINT)
                self.assert_stopped_by(game, signal.SIGINT, game.wait_exit(END_TIMEOUT))

    def test_the_x_server_killed_during_a_mode_switch(self):
        for delay in SWITCH_DELAYS:
            with self.subTest(delay=delay):
                game = self.start()
                self.switch_screen_mode(game, delay)
                game.xserver.proc.kill()
                self.assert_display_lost(game, game.wait_exit(END_TIMEOUT))

    # ---- the library's set-up
    def test_a_refused_keyboard_or_timer_is_a_failure(self):
        cases = [("install_keyboard", "Press any key to continue\nFailure: installing the keyboard failed\n"),
                 ("install_timer", "Press any key to continue\nFailure: installing the timer failed\n")]
        for call, ending in cases:
            with self.subTest(call):
                result = self.run_refusing(call)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stdout.decode().endswith(ending), result.stdout[-200:])
                self.assert_no_core()

    def test_a_failed_wait_for_the_keys_is_a_failure(self):
        # Every wait for the keys fails at once (a preload): the run ends as Esc
        # ends it, and the failure line follows the farewell.
        result = self.run_to_the_end({"LD_PRELOAD": FAILING_KEY_WAIT})
        self.assertEqual(result.returncode, 1, result.stderr)
        ending = harness.FAREWELL + "\nFailure: waiting for the keyboard and the timer failed\n"
        self.assertTrue(result.stdout.decode().endswith(ending), result.stdout[-200:])
        self.assertEqual(result.stderr, b"")
        self.assert_no_core()

    def run_refusing(self, call):
        """The program run to its end with `call` refused, in an Xvfb of its own."""
        return self.run_to_the_end({"LD_PRELOAD": FAILING_SETUP, "VEXMOOR_FAIL_SETUP": call})

    def run_to_the_end(self, env, args=("0",)):
        """The program run to its end in an Xvfb of its own, with `env` added to
        its environment and a key for its banner."""
        server = harness.Xserver()
        try:
            return subprocess.run([PROGRAM, *args], cwd=self.dir, input=b"\n", capture_output=True,
                                  env=dict(server.env(), **env), timeout=END_TIMEOUT)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
