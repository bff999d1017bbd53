"""Gamepads end to end: the program under a real X server with the stand-in for
/dev/input preloaded (evdev_stand_in.c), and pads of three kinds plugged into it
and pulled out as the program runs (stand_in_pads.py). The test program's echo of
its input ports, its interrupt counters and the message line show what each part
of a pad did.

Environment: VEXMOOR_PROGRAM (the program), EVDEV_STAND_IN (the preload library).
Run one test: python3 gamepad_test.py Gamepad.test_each_pads_layout
"""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import harness
import play_test
import stand_in_pads as pads
import states_test
import test_rom
from play_test import counters, ports
from states_test import box_for, message_box

PROGRAM = play_test.PROGRAM
STAND_IN = os.path.abspath(os.environ.get(
    "EVDEV_STAND_IN", str(Path(PROGRAM).parent / "tests" / "e2e" / "evdev_stand_in.so")))

IDLE = (0x81, 0x00)
FIRE, COIN, START1, START2 = (0x91, 0x10), (0x80, 0x00), (0x85, 0x00), (0x83, 0x00)
LEFT, RIGHT = (0xA1, 0x20), (0xC1, 0x40)
# What the time a pad takes to be seen is bounded by: its plug-in is seen within
# half a second, and a screenshot is a tenth.
PLUG_SECONDS = 3


def connected_lines(name):
    """The message for a pad of that name as it is laid out at scale 1 (27
    characters a line), where the name fits on the second line whole; None where
    it is broken up (the box is two lines high then)."""
    text = f"pad connected: {name}"
    return [text] if len(text) <= 27 else ["pad connected:", name] if len(name) <= 27 else None


class Gamepad(unittest.TestCase):
    settled_frame = play_test.Play.settled_frame
    assert_clean_end = play_test.Play.assert_clean_end

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-pad-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        harness.lay_out_rom_set(self.dir, 0, test_rom.image())
        self.pads = pads.PadDirectory(self.dir)
        self.addCleanup(self.pads.unplug_all)

    def start(self, **env):
        env = self.pads.env(dict(os.environ, XDG_STATE_HOME=str(self.dir / "state"), **env), STAND_IN)
        game = harness.Session(PROGRAM, ["0"], cwd=self.dir, env=env)
        game.__enter__()
        self.addCleanup(game.close)
        self.settled_frame(game, lambda f: ports(f) == IDLE)
        return game

    def assert_ports(self, game, expected, what):
        frame = self.settled_frame(game, lambda f: ports(f) == expected, 3)
        self.assertEqual(tuple(map(hex, ports(frame))), tuple(map(hex, expected)), what)

    def assert_message(self, game, *lines):
        box = box_for(*lines)
        frame = self.settled_frame(game, lambda f: message_box(f) == box, PLUG_SECONDS)
        self.assertEqual(message_box(frame), box, f"the message {lines}")

    def assert_two_lines(self, game, what):
        def two_lines(frame):
            box = message_box(frame)
            two = box_for("1", "2")
            return isinstance(box, tuple) and box[1] == two[1] and box[3] == two[3]
        self.assertTrue(two_lines(self.settled_frame(game, two_lines, PLUG_SECONDS)), what)

    def assert_counting(self, game, what, counting=True):
        before = counters(game.screenshot())
        if counting:
            after = counters(self.settled_frame(game, lambda f: counters(f) != before, 3))
            self.assertNotEqual(after, before, what)
        else:
            time.sleep(0.3)  # some 36 ticks
            self.assertEqual(counters(game.screenshot()), before, what)

    def plug(self, game, kind):
        pad = self.pads.plug(kind)
        lines = connected_lines(kind.sdl_name)
        if lines:
            self.assert_message(game, *lines)
        else:
            self.assert_two_lines(game, f"a message of two lines for the {kind.sdl_name}")
        return pad

    def end(self, game):
        game.hold("Escape")
        self.assert_clean_end(game, game.wait_exit(10))

    def test_each_pads_layout(self):
        # Each pad plugged in while the game runs, played, and pulled out with a
        # direction held, in turn: each is the first pad then.
        game = self.start()
        for kind in pads.PAD_KINDS:
            with self.subTest(kind.sdl_name):
                pad = self.plug(game, kind)
                cases = [(("dpad_left",), LEFT), (("dpad_right",), RIGHT), (("south",), FIRE), (("east",), FIRE),
                         (("west",), FIRE), (("north",), FIRE), (("back",), COIN), (("start",), START1),
                         (("left_shoulder", "start"), START2), (("dpad_up",), IDLE), (("left_stick",), IDLE)]
                for parts, expected in cases:
                    pad.press(*parts)
                    if expected == IDLE:
                        time.sleep(0.2)  # some 24 ticks, time for a wrong bit to show
                    self.assert_ports(game, expected, f"{parts}")
                    pad.release(*parts)
                    self.assert_ports(game, IDLE, f"{parts} released")
                for x, expected in ((-32768, LEFT), (32767, RIGHT), (-16000, LEFT), (-4000, IDLE), (4000, IDLE)):
                    pad.stick(x)
                    if expected == IDLE:
                        time.sleep(0.2)
                    self.assert_ports(game, expected, f"stick at {x}")
                    pad.stick(0)
                    self.assert_ports(game, IDLE, "stick back in the middle")

                # The host's actions, each with its key's message.
                pad.press("right_shoulder")
                for part, message in (("east", "saved to slot 0"), ("west", "loaded slot 0")):
                    pad.press(part)
                    self.assert_message(game, message)
                    self.assertEqual(ports(game.screenshot()), IDLE, f"{part} with the shoulder does not fire")
                    pad.release(part)
                pad.release("right_shoulder")
                for part, message in (("left_trigger", "rewinding"), ("right_trigger", "fast ×4")):
                    pad.press(part)
                    self.assert_message(game, message)
                    pad.release(part)
                self.settled_frame(game, lambda f: message_box(f) is None, states_test.MESSAGE_SECONDS + 3)
                pad.tap("right_stick")
                self.assert_counting(game, "paused by the stick's click", counting=False)
                pad.tap("right_stick")
                self.assert_counting(game, "resumed by the next click")

                pad.press("dpad_left", "south")
                self.assert_ports(game, (0xB1, 0x30), "left and fire")
                pad.unplug()
                self.assert_ports(game, IDLE, "a pad pulled out lets go of what it held")
                self.assert_message(game, "pad removed")
        game.key_down("Left")
        self.assert_ports(game, LEFT, "the keyboard after the pads")
        game.key_up("Left")
        self.end(game)

    def test_two_pads_and_the_keys(self):
        game = self.start()
        first = self.plug(game, pads.XBOX_360)
        second = self.plug(game, pads.DUALSHOCK_4)
        for pad, expected in ((first, START1), (second, START2)):
            pad.press("start")
            self.assert_ports(game, expected, f"start on the {pad.kind.sdl_name}")
            pad.release("start")
            self.assert_ports(game, IDLE, "start released")
        # Every source holds its own: letting go on one leaves the others'.
        first.press("dpad_left", "south")
        second.press("dpad_right")
        self.assert_ports(game, (0xF1, 0x70), "left and fire on one pad, right on the other")
        game.key_down("3")
        self.assert_ports(game, (0xF0, 0x70), "and the coin key")
        second.release("dpad_right")
        self.assert_ports(game, (0xB0, 0x30), "right let go of")
        game.key_up("3")
        game.key_down("Right")
        first.unplug()
        self.assert_ports(game, RIGHT, "the first pad pulled out; the Right key still held")
        game.key_up("Right")
        self.assert_ports(game, IDLE, "all let go of")
        second.press("start")
        self.assert_ports(game, START2, "the second pad stays the second")
        second.release("start")
        third = self.plug(game, pads.SWITCH_PRO)
        third.press("start")
        self.assert_ports(game, START1, "a pad plugged in takes the first place left")
        third.release("start")
        self.end(game)

    def test_a_joystick_sdl_cannot_map(self):
        game = self.start()
        stick = self.plug(game, pads.ARCADE_STICK)
        cases = [("button0", FIRE), ("button1", FIRE), ("button3", FIRE), ("dpad_left", LEFT), ("dpad_right", RIGHT)]
        for part, expected in cases:
            stick.press(part)
            self.assert_ports(game, expected, part)
            stick.release(part)
            self.assert_ports(game, IDLE, f"{part} released")
        stick.stick(-32768)
        self.assert_ports(game, LEFT, "its first axis")
        stick.stick(0)
        self.assert_ports(game, IDLE, "its first axis back")
        self.end(game)

    def test_mappings_by_sdls_conventions(self):
        # The same stick mapped by the player: in the environment, and in a file.
        guid = pads.sdl_guid(pads.ARCADE_STICK)
        mapping = "{},{},a:b0,b:b1,back:b2,start:b3,leftx:a0,platform:Linux,"
        mappings_file = self.dir / "gamecontrollerdb.txt"
        mappings_file.write_text("# a player's mappings\n" + mapping.format(guid, "Filed Stick") + "\n")
        for name, env in (("Named Stick", {"SDL_GAMECONTROLLERCONFIG": mapping.format(guid, "Named Stick")}),
                          ("Filed Stick", {"SDL_GAMECONTROLLERCONFIG_FILE": str(mappings_file)})):
            with self.subTest(name):
                game = self.start(**env)
                stick = self.pads.plug(pads.ARCADE_STICK)
                self.assert_message(game, *connected_lines(name))
                for part, expected in (("button0", FIRE), ("button2", COIN), ("button3", START1)):
                    stick.press(part)
                    self.assert_ports(game, expected, part)
                    stick.release(part)
                    self.assert_ports(game, IDLE, f"{part} released")
                stick.unplug()
                self.end(game)
                game.close()

    def test_ending_from_a_pad(self):
        for what, parts, held in (("guide", ("guide",), 0.1), ("back and start", ("back", "start"), 1.5)):
            with self.subTest(what):
                game = self.start()
                pad = self.plug(game, pads.XBOX_360)
                if len(parts) > 1:
                    pad.press(*parts)
                    time.sleep(0.5)
                    pad.release(*parts)
                    time.sleep(0.3)
                    self.assertTrue(game.running(), "back and start held half a second end nothing")
                    self.assertEqual(ports(game.screenshot()), IDLE, "and gave neither coin nor start")
                pad.press(*parts)
                time.sleep(held)
                pad.release(*parts)
                self.assert_clean_end(game, game.wait_exit(10))
                game.close()

    def test_no_pad(self):
        game = self.start()
        self.assert_counting(game, "the game runs")
        for key, expected in (("Left", LEFT), ("3", COIN)):
            game.key_down(key)
            self.assert_ports(game, expected, key)
            game.key_up(key)
            self.assert_ports(game, IDLE, f"{key} released")
        self.end(game)
        log = self.pads.log_lines()
        self.assertIn("scandir /dev/input", log, "SDL looked for pads")
        self.assertIn("watch /dev/input", log, "and watched for new ones")
        self.assertFalse([line for line in log if line.startswith("open")], "and opened nothing")
        self.assertTrue(game.stdout().endswith("Loading game Roms...OK" + harness.FAREWELL),
                        "nothing printed during play")


if __name__ == "__main__":
    unittest.main(verbosity=2)
