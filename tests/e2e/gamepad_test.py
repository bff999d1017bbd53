"""A gamepad end to end: the program under a real X server with the joystick
fixture preloaded (joystick_shim.c), which hands the library's Linux joystick
driver a FIFO for /dev/input/js0. The test writes struct js_event records into the
FIFO and reads the input ports back from the test program's echo bytes on screen.

Environment: VEXMOOR_PROGRAM (the program), JOYSTICK_SHIM (the preload library).
Run one test: python3 gamepad_test.py Gamepad.test_pad_reaches_the_ports
"""

import os
import shutil
import struct
import tempfile
import time
import unittest
from pathlib import Path

import harness
import play_test
import test_rom
from play_test import counters, ports

PROGRAM = play_test.PROGRAM
SHIM = os.path.abspath(os.environ.get(
    "JOYSTICK_SHIM", str(Path(PROGRAM).parent / "tests" / "e2e" / "libjoystick_shim.so")))

JS_EVENT_BUTTON, JS_EVENT_AXIS, JS_EVENT_INIT = 0x01, 0x02, 0x80
IDLE = (0x81, 0x00)


class Pad:
    """The write end of the pad's FIFO. Opened read-write, so it never waits for
    the program and the FIFO keeps what was written until the driver reads it."""

    def __init__(self, directory: Path, axes: int = 2, buttons: int = 8):
        self.path = directory / "js0"
        os.mkfifo(self.path)
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        self.axes, self.buttons = axes, buttons
        # What the kernel sends a new reader first: every axis and button as it is.
        for n in range(axes):
            self._event(JS_EVENT_AXIS | JS_EVENT_INIT, n, 0)
        for n in range(buttons):
            self._event(JS_EVENT_BUTTON | JS_EVENT_INIT, n, 0)

    def _event(self, kind: int, number: int, value: int):
        record = struct.pack("<IhBB", int(time.monotonic() * 1000) & 0xFFFFFFFF, value, kind, number)
        assert os.write(self.fd, record) == len(record)

    def axis(self, number: int, value: int):
        self._event(JS_EVENT_AXIS, number, value)

    def button(self, number: int, down: bool):
        self._event(JS_EVENT_BUTTON, number, 1 if down else 0)

    def unplug(self):
        """The device goes away: the driver's reads find the end of the file."""
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class Gamepad(unittest.TestCase):
    settled_frame = play_test.Play.settled_frame
    assert_clean_end = play_test.Play.assert_clean_end

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-pad-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, test_rom.image())
        self.log = self.dir / "shim.log"

    def start(self, pad: Pad | None):
        env = dict(os.environ, LD_PRELOAD=SHIM, JS_SHIM_LOG=str(self.log))
        env["JS_SHIM_FIFO"] = str(pad.path) if pad else ""
        if pad:
            env.update(JS_SHIM_AXES=str(pad.axes), JS_SHIM_BUTTONS=str(pad.buttons))
            self.addCleanup(pad.unplug)
        game = harness.Session(PROGRAM, ["0"], cwd=self.dir, env=env)
        game.__enter__()
        self.addCleanup(game.close)
        self.settled_frame(game, lambda f: ports(f) == IDLE)
        return game

    def assert_ports(self, game, expected, what):
        frame = self.settled_frame(game, lambda f: ports(f) == expected, 3)
        self.assertEqual(tuple(map(hex, ports(frame))), tuple(map(hex, expected)), what)

    def assert_counting(self, game, what):
        before = counters(game.screenshot())
        after = counters(self.settled_frame(game, lambda f: counters(f) != before, 3))
        self.assertNotEqual(after, before, what)

    def shim_log(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_pad_reaches_the_ports(self):
        pad = Pad(self.dir)
        game = self.start(pad)
        self.assertEqual(self.shim_log()[:4], ["open /dev/input/js0", "ioctl version",
                                               "ioctl axes", "ioctl buttons"])
        # (what, press, release, port 1, port 2)
        cases = [("stick full left", lambda: pad.axis(0, -32767), lambda: pad.axis(0, 0), 0xA1, 0x20),
                 ("stick full right", lambda: pad.axis(0, 32767), lambda: pad.axis(0, 0), 0xC1, 0x40),
                 ("stick half left", lambda: pad.axis(0, -16384), lambda: pad.axis(0, 0), 0xA1, 0x20),
                 ("stick half right", lambda: pad.axis(0, 16384), lambda: pad.axis(0, 0), 0xC1, 0x40),
                 ("stick barely left", lambda: pad.axis(0, -4000), lambda: pad.axis(0, 0), 0x81, 0x00),
                 ("stick barely right", lambda: pad.axis(0, 4000), lambda: pad.axis(0, 0), 0x81, 0x00),
                 ("stick up", lambda: pad.axis(1, -32767), lambda: pad.axis(1, 0), 0x81, 0x00)]
        buttons = {0: (0x91, 0x10), 1: (0x91, 0x10), 2: (0x91, 0x10), 3: (0x91, 0x10),
                   4: IDLE, 5: IDLE, 6: (0x80, 0x00), 7: (0x85, 0x00)}
        for b, (p1, p2) in buttons.items():
            cases.append((f"button {b}", lambda b=b: pad.button(b, True),
                          lambda b=b: pad.button(b, False), p1, p2))
        for what, press, release, port1, port2 in cases:
            with self.subTest(what):
                press()
                if (port1, port2) == IDLE:
                    time.sleep(0.2)  # some 24 ticks, time for a wrong bit to show
                self.assert_ports(game, (port1, port2), what)
                release()
                self.assert_ports(game, IDLE, f"{what}, released")
        # Two fire buttons: letting go of one leaves the other firing.
        pad.button(0, True)
        pad.button(3, True)
        pad.button(0, False)
        self.assert_ports(game, (0x91, 0x10), "button 3 still down")
        pad.button(3, False)
        self.assert_ports(game, IDLE, "both fire buttons up")
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    def test_keyboard_works_beside_the_pad(self):
        pad = Pad(self.dir)
        game = self.start(pad)
        game.key_down("3")
        self.assert_ports(game, (0x80, 0x00), "coin key with a pad present")
        game.key_up("3")
        self.assert_ports(game, IDLE, "coin key released")
        # Each source holds its own controls: the key's release leaves the stick's.
        pad.axis(0, -32767)
        self.assert_ports(game, (0xA1, 0x20), "stick left")
        game.key_down("Right")
        self.assert_ports(game, (0xE1, 0x60), "stick left and the Right key")
        game.key_up("Right")
        self.assert_ports(game, (0xA1, 0x20), "Right key up, stick still left")
        game.key_down("Control_L")
        pad.axis(0, 0)
        self.assert_ports(game, (0x91, 0x10), "stick centred, Ctrl still fires")
        pad.button(7, True)
        self.assert_ports(game, (0x95, 0x10), "start button and Ctrl")
        game.key_up("Control_L")
        pad.button(7, False)
        self.assert_ports(game, IDLE, "all released")
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    def test_pad_that_disappears(self):
        pad = Pad(self.dir)
        game = self.start(pad)
        pad.button(0, True)
        self.assert_ports(game, (0x91, 0x10), "fire")
        pad.button(0, False)
        self.assert_ports(game, IDLE, "fire released")
        pad.unplug()
        self.assert_counting(game, "the game goes on without its pad")
        time.sleep(0.5)
        self.assert_counting(game, "and keeps going")
        game.key_down("1")
        self.assert_ports(game, (0x85, 0x00), "the keyboard still works")
        game.key_up("1")
        self.assert_ports(game, IDLE, "start key released")
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    def test_no_joystick(self):
        game = self.start(None)
        self.assertIn("open-missing /dev/input/js0", self.shim_log(), "the driver looked for a pad")
        self.assert_counting(game, "the game runs")
        for key, expected in (("Left", (0xA1, 0x20)), ("3", (0x80, 0x00))):
            game.key_down(key)
            self.assert_ports(game, expected, key)
            game.key_up(key)
            self.assert_ports(game, IDLE, f"{key} released")
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))
        self.assertTrue(game.stdout().endswith("Loading game Roms...OK" + harness.FAREWELL),
                        "nothing printed during play")


if __name__ == "__main__":
    unittest.main(verbosity=2)
