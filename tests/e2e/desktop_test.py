"""The program on a desktop: a window sized for the screen and named for the
desktop, fullscreen on Alt+Enter and F11 and back, a window refused in every
mode and the reason said, and games that wait for their
interrupts (by HALT or by polling RAM) paced, paused and ended as any game is
while the host idles between their interrupts.

Environment: VEXMOOR_PROGRAM (the program).
Run one test: python3 desktop_test.py Desktop.test_window_fits_the_screen
"""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

import harness
import play_test
import test_rom
import waiting_roms

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
# A preload library that makes set_gfx_mode refuse modes (failing_gfx_mode.c).
FAILING_GFX_MODE = os.environ.get("FAILING_GFX_MODE")
BLACK = bytes(3)
TICKS_PER_VECTOR = 60  # 120 ticks a second, two vectors by turns


# The picture's rows where a message stands, below the score header.
MESSAGE_ROWS = range(32, 64)


def shown_exactly(frame, scale, left=0, top=0, message=False):
    """What is wrong with the test program's picture at `scale` in `frame`:
    a list of messages, empty when every block is one colour and the picture
    equals the pattern pixel for pixel. With `message`, a message must stand in
    MESSAGE_ROWS (the pause's), and only the rest is the pattern's."""
    problems = []
    if message:
        whole, _ = harness.unscale(frame, scale, left, top)
        if not any(y in MESSAGE_ROWS for _, y, _, _ in play_test.picture_mismatches(whole, play_test.NO_KEYS)):
            problems.append("no message")
        rgb, row = bytearray(frame.rgb), frame.width * 3
        for y in range(top + MESSAGE_ROWS.start * scale, top + MESSAGE_ROWS.stop * scale):
            rgb[y * row + left * 3:y * row + (left + harness.PICTURE_WIDTH * scale) * 3] = \
                bytes(harness.PICTURE_WIDTH * scale * 3)
        frame = harness.Frame(frame.width, frame.height, bytes(rgb))
    picture, mixed = harness.unscale(frame, scale, left, top, count_mixed=True)
    wrong = [w for w in play_test.picture_mismatches(picture, play_test.NO_KEYS)
             if not (message and w[1] in MESSAGE_ROWS)]
    if mixed:
        problems.append(f"{mixed} blocks of {scale}x{scale} are not one colour")
    if wrong:
        problems.append(f"{len(wrong)} pixels differ, first {wrong[:3]}")
    return problems


def black_around(frame, left, top, width, height):
    """Whether everything outside the rectangle (left, top, width, height) is black."""
    row = frame.width * 3
    right = frame.width - left - width
    for y in range(frame.height):
        line = frame.rgb[y * row:(y + 1) * row]
        if top <= y < top + height:
            if line[:left * 3] != BLACK * left or line[(left + width) * 3:] != BLACK * right:
                return False
        elif line != BLACK * frame.width:
            return False
    return True


def x_fullscreen(game):
    tree = harness._x_tool(game.xserver.display, "xwininfo", "-root", "-tree")
    return "1920x1080+0+0" in tree.stdout.decode()


def x_property(game, name):
    """A property of the game window as xprop prints it, e.g. 'WM_CLASS(STRING) = ...'."""
    shown = harness._x_tool(game.xserver.display, "xprop", "-id", str(game.window), name)
    return shown.stdout.decode().strip()


class ProgramCase(unittest.TestCase):
    """A test case that runs the program on a ROM image in a scratch directory."""

    def start(self, image, screen=harness.X_SCREEN, env=None, on_server=None, args=("0",)):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-desktop-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, image)
        game = harness.Session(PROGRAM, args, cwd=self.dir, screen=screen,
                               env=dict(os.environ, **env) if env else None, on_server=on_server)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    # The same clean end as the play tests ask for (it reads self.dir).
    assert_clean_end = play_test.Play.assert_clean_end


class Desktop(ProgramCase):
    def wait_for(self, take, check, timeout=5.0):
        """The first frame from `take()` for which `check` finds nothing wrong,
        or the last one with what was wrong."""
        result = [None, ["never looked"]]

        def ok():
            frame = take()
            result[:] = [frame, check(frame)]
            return not result[1]

        harness.wait_until(ok, timeout, interval=0.1)
        return result

    def test_window_fits_the_screen(self):
        for screen, scale in [("640x480", 1), ("1920x1080", 3)]:
            with self.subTest(screen=screen):
                game = self.start(test_rom.image(), screen)
                frame, problems = self.wait_for(game.window_frame, lambda f: shown_exactly(f, scale))
                self.assertEqual((frame.width, frame.height), (224 * scale, 256 * scale))
                self.assertEqual(problems, [])
                self.assertEqual({frame.pixel(x, y) for x in range(0, frame.width, 7)
                                  for y in range(0, frame.height, 7)},
                                 set(harness.PALETTE.values()), "the palette's four colours, exactly")
                # The last byte of video memory (column 223, its top eight rows) is
                # the picture's top-right corner: nothing of video memory is lost.
                picture, _ = harness.unscale(frame, scale)
                self.assertEqual(picture.video_byte(0x3FFF), 0x3FFF & 0xFF)
                self.assertEqual({frame.pixel(x, y) for x in range(223 * scale, 224 * scale)
                                  for y in range(8 * scale)}, {harness.PALETTE[15]})
                # Named for the desktop: the menu entry's StartupWMClass is the class.
                self.assertEqual(x_property(game, "WM_CLASS"), 'WM_CLASS(STRING) = "vexmoor", "Vexmoor"')
                self.assertEqual(x_property(game, "WM_NAME"), 'WM_NAME(STRING) = "Vexmoor"')
                game.request_close()
                self.assert_clean_end(game, game.wait_exit(10))

    def test_fullscreen_and_back(self):
        game = self.start(test_rom.image(), "1920x1080")
        _, problems = self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))
        self.assertEqual(problems, [], "the window before the switch")

        # Fullscreen at 1920x1080: scale 4, the 896x1024 picture centred.
        self.switch_mode(game)
        frame, problems = self.wait_for(
            game.screen_frame,
            lambda f: shown_exactly(f, 4, 512, 28) or ([] if black_around(f, 512, 28, 896, 1024)
                                                       else ["not black around"]))
        self.assertEqual(problems, [], "fullscreen after Alt+Enter")

        # Paused, and back to the window with F11: the picture is whole again, with
        # "paused" over it.
        game.hold("F1")
        game.hold("F11")
        frame, problems = self.wait_for(game.window_frame,
                                        lambda f: ["not the window"] if f.width != 672
                                        else shown_exactly(f, 3, message=True))
        self.assertEqual(problems, [], "the window after F11 while paused")
        self.assertTrue(game.running())
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def test_a_held_switch_key_switches_once(self):
        # Held well past the X server's key repeat, through the keyboard focus as a
        # keyboard's key is: the screen goes fullscreen and stays so.
        game = self.start(test_rom.image(), "1920x1080")
        self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))

        seen = []
        game.key_down("F11", focused=True)
        try:
            deadline = time.monotonic() + 2.5
            while time.monotonic() < deadline:
                seen.append(x_fullscreen(game))
                time.sleep(0.02)
        finally:
            game.key_up("F11", focused=True)
        time.sleep(0.3)
        seen.append(x_fullscreen(game))
        switches = sum(a != b for a, b in zip(seen, seen[1:]))
        self.assertTrue(seen[-1], "fullscreen after F11 was held")
        self.assertLessEqual(switches, 1, f"the screen switched {switches} times while F11 was held")
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def echo_in_fullscreen(self, game):
        picture, _ = harness.unscale(game.screen_frame(), 4, 512, 28)
        return picture.video_byte(test_rom.PORT1_ECHO)

    def test_keys_through_the_keyboard_reach_the_game_in_fullscreen(self):
        # Through XTEST, as a keyboard's keys come: in fullscreen the keyboard is
        # grabbed, and the grab must send the keys to the program's own connection.
        game = self.start(test_rom.image(), "1920x1080")
        self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))
        game.hold("F11", 0.1, focused=True)
        echo = harness.wait_until(lambda: self.echo_in_fullscreen(game) == 0x81 and x_fullscreen(game), 5)
        self.assertTrue(echo, "fullscreen, the keys up")
        game.key_down("Right", focused=True)
        try:
            held = harness.wait_until(lambda: self.echo_in_fullscreen(game) == 0xC1, 3)
        finally:
            game.key_up("Right", focused=True)
        self.assertTrue(held, "Right held in fullscreen never reached port 1")
        self.assertTrue(harness.wait_until(lambda: self.echo_in_fullscreen(game) == 0x81, 3), "Right released")
        game.hold("F11", 0.1, focused=True)
        self.assertTrue(harness.wait_until(lambda: not x_fullscreen(game), 5), "F11 in fullscreen: back")
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def test_focus_lost_lets_go_of_held_keys(self):
        game = self.start(test_rom.image(), "1920x1080")
        self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))
        game.key_down("Right", focused=True)
        try:
            held = harness.wait_until(lambda: play_test.ports(game.screenshot())[0] == 0xC1, 3)
            self.assertTrue(held, "Right held")
            harness.set_input_focus_to_root(game.xserver.display)
            released = harness.wait_until(lambda: play_test.ports(game.screenshot())[0] == 0x81, 3)
            self.assertTrue(released, "the focus gone, Right still down on the keyboard: let go of")
        finally:
            game.key_up("Right", focused=True)
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def test_the_window_is_made_at_the_size_it_keeps(self):
        # Followed from before the program starts, through the root window's
        # structure events, which ask the server nothing while the library starts.
        # By the time the program has started its library (and prints its first
        # step) the window has its size; it is never mapped at another. With sound,
        # the samples load between the library's start and the window's mapping.
        watcher = {}

        def watch(session):
            watcher["events"] = harness.StructureEvents(session.xserver.display)
            watcher["seen"] = threading.Thread(target=follow_start, args=(session,), daemon=True)
            watcher["seen"].start()

        def follow_start(session):
            deadline = time.monotonic() + 15
            while "Allocating memory" not in session.stdout() and time.monotonic() < deadline:
                time.sleep(0.0005)
            watcher["at_start"] = watcher["events"].take()

        # The sound goes to SDL's output that needs no device, whatever this machine has.
        game = self.start(test_rom.image(), "1920x1080", env={"SDL_AUDIODRIVER": "dummy"}, on_server=watch,
                          args=("0", "s"))
        self.addCleanup(lambda: watcher["events"].close())
        watcher["seen"].join(15)
        at_start = watcher.get("at_start", [])
        created = [e for e in at_start if e[0] == "create"]
        self.assertTrue(created, "the window was not made before the library's start ended")
        window = created[0][1]
        sizes = [e[2:] for e in at_start if e[0] == "configure" and e[1] == window]
        self.assertIn((672, 768), sizes, "not at its size when the library's start ended")
        later = watcher["events"].take()
        for kind, w, *size in at_start + later:
            if w == window and kind in ("configure", "map"):
                self.assertIn(tuple(size), [(672, 768), ()], f"{kind} at {size}")
        game.request_close()
        self.assert_clean_end(game, game.wait_exit(10))

    def switch_mode(self, game):
        game.key_down("Alt_L")
        game.hold("Return", 0.1)
        game.key_up("Alt_L")

    @unittest.skipUnless(FAILING_GFX_MODE, "FAILING_GFX_MODE names the preload library")
    def test_refused_fullscreen_keeps_the_window(self):
        game = self.start(test_rom.image(), "1920x1080",
                          {"LD_PRELOAD": FAILING_GFX_MODE, "VEXMOOR_FAIL_GFX": "fullscreen"})
        _, problems = self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))
        self.assertEqual(problems, [], "the window before the switch")
        before = play_test.counters(game.screenshot())
        maps = game.maps_seen()
        self.switch_mode(game)
        game.window = game.find_window(mapped_after=maps)  # the window is shown again
        self.assertIsNotNone(game.window, "no window after the refused switch")
        frame, problems = self.wait_for(game.window_frame,
                                        lambda f: ["not the window"] if f.width != 672 else shown_exactly(f, 3))
        self.assertEqual(problems, [], "the window again after the refused switch")
        self.assertEqual(shown_exactly(game.screen_frame(), 3), [], "and no fullscreen picture")
        self.assertTrue(harness.wait_until(lambda: play_test.counters(game.screenshot()) != before, 3),
                        "the game goes on")
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    @unittest.skipUnless(FAILING_GFX_MODE, "FAILING_GFX_MODE names the preload library")
    def test_a_window_refused_in_every_mode_names_the_librarys_reason(self):
        # The X server is there; the library refuses the window (both depths):
        # the failure line, then the library's own reason on standard error.
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-desktop-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, test_rom.image())
        server = harness.Xserver()
        try:
            env = server.env()
            env.update(LD_PRELOAD=FAILING_GFX_MODE, VEXMOOR_FAIL_GFX="all")
            result = subprocess.run([PROGRAM, "0"], cwd=self.dir, input=b"\n", capture_output=True, env=env,
                                    timeout=30)
        finally:
            server.stop()
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.decode().endswith(" Loading game Roms...OK\n" + harness.SCREEN_FAILURE),
                        result.stdout[-200:])
        self.assertEqual(result.stderr.decode(),
                         "the library said: Unsupported screen size (refused by the test)\n")

    @unittest.skipUnless(FAILING_GFX_MODE, "FAILING_GFX_MODE names the preload library")
    def test_no_mode_left_ends_the_run(self):
        game = self.start(test_rom.image(), "1920x1080",
                          {"LD_PRELOAD": FAILING_GFX_MODE, "VEXMOOR_FAIL_GFX": "after-first"})
        self.wait_for(game.window_frame, lambda f: shown_exactly(f, 3))
        self.switch_mode(game)
        self.assert_clean_end(game, game.wait_exit(10))


def interrupt_counts(frame):
    return (frame.video_byte(waiting_roms.COUNT_08), frame.video_byte(waiting_roms.COUNT_10))


class Waiting(ProgramCase):
    """Each program: its interrupt rate, the pause, and Esc or the close button."""

    PROGRAMS = [("halting", waiting_roms.halting_image()), ("polling", waiting_roms.polling_image())]

    def counts_now(self, game):
        """The two counters and the time they were shown at (mid-screenshot)."""
        t0 = time.monotonic()
        frame = game.screenshot()
        return interrupt_counts(frame), (t0 + time.monotonic()) / 2

    def interrupt_rates(self, game, seconds):
        """Each vector's interrupts a second over about `seconds`, from counters
        read often enough that neither wraps between two reads: on a busy machine a
        screenshot can take seconds, and the 8-bit counters wrap every 4.3 s."""
        counts, t0 = self.counts_now(game)
        start, totals = t0, [0, 0]
        deadline = t0 + seconds
        t = t0
        while t < deadline:
            time.sleep(0.25)
            now, t = self.counts_now(game)
            for k in (0, 1):
                totals[k] += (now[k] - counts[k]) % 256
            counts = now
        return [total / (t - start) for total in totals]

    def test_paced_paused_and_ended_by_escape(self):
        for name, image in self.PROGRAMS:
            with self.subTest(program=name):
                game = self.start(image)
                harness.wait_until(lambda: interrupt_counts(game.screenshot()) != (0, 0), 5)
                # Never faster than the tick source. Slower only when the machine
                # is so busy that the program's threads wake late and ticks merge,
                # as ticks that come while one is pending do: beside a build and
                # the other tests on two cores the rate was seen as low as 21 a
                # second, 59-61 on a quiet machine. The tick source's own rate is
                # measured in the board's window tests and in make bench.
                rates = self.interrupt_rates(game, 3.0)
                for rate in rates:
                    self.assertGreater(rate, TICKS_PER_VECTOR * 0.15)
                    self.assertLess(rate, TICKS_PER_VECTOR * 1.1)
                game.hold("F1")
                paused, _ = self.counts_now(game)
                time.sleep(0.5)
                self.assertEqual(self.counts_now(game)[0], paused, "frozen while paused")
                game.hold("F2")
                self.assertTrue(harness.wait_until(lambda: self.counts_now(game)[0] != paused, 3), "resumed")
                game.hold("Escape")
                self.assert_clean_end(game, game.wait_exit(10))

    def test_close_button_ends_the_run(self):
        for name, image in self.PROGRAMS:
            with self.subTest(program=name):
                game = self.start(image)
                harness.wait_until(lambda: interrupt_counts(game.screenshot()) != (0, 0), 5)
                game.request_close()
                self.assert_clean_end(game, game.wait_exit(10))


if __name__ == "__main__":
    unittest.main(verbosity=2)
