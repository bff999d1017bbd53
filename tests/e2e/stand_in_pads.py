"""Pads for the program under test, through the preloaded stand-in for /dev/input
(evdev_stand_in.c): each pad is a description and a FIFO of input_event records in
a directory of the test's, made as the Linux drivers of three common pads make
their event devices, so that SDL's own database maps each by its USB ids.

    pads = PadDirectory(scratch)
    env = pads.env(os.environ)           # the program's environment
    pad = pads.plug(XBOX_360)            # plugged in
    pad.press("south"); pad.release("south")
    pad.stick(-20000)                    # the left stick, -32768 .. 32767
    pad.unplug()
"""

from __future__ import annotations

import os
import struct
import time
from dataclasses import dataclass, field
from pathlib import Path

EV_SYN, EV_KEY, EV_ABS = 0x00, 0x01, 0x03
SYN_REPORT = 0
ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y = 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11
BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP = 0x120, 0x121, 0x122, 0x123
BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_Z = 0x130, 0x131, 0x133, 0x134, 0x135
BTN_TL, BTN_TR, BTN_TL2, BTN_TR2 = 0x136, 0x137, 0x138, 0x139
BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR = 0x13A, 0x13B, 0x13C, 0x13D, 0x13E
BUS_USB = 0x03

# What SDL must be told on a machine without udev devices, and its HID drivers
# kept off the stand-ins.
SDL_ENVIRONMENT = {"SDL_JOYSTICK_DISABLE_UDEV": "1", "SDL_HIDAPI_JOYSTICK_DISABLE_UDEV": "1",
                   "SDL_JOYSTICK_HIDAPI": "0"}


@dataclass
class PadKind:
    """A pad as its Linux driver presents it: ids, name, buttons and axes, and the
    event of each of the layout's parts: (EV_KEY, code) for a button, (EV_ABS,
    code, pressed value) for a trigger or a d-pad direction."""
    name: str          # the event device's name
    sdl_name: str      # the name SDL's mapping gives it, as the program shows it
    ids: tuple         # bus, vendor, product, version
    keys: list
    axes: list         # (code, min, max, fuzz, flat, resolution); at rest midway, a trigger at min
    parts: dict = field(default_factory=dict)
    stick_range: tuple = (-32768, 32767)


def _gamepad_parts(west, north, left_trigger, right_trigger):
    return {"south": (EV_KEY, BTN_SOUTH), "east": (EV_KEY, BTN_EAST), "west": (EV_KEY, west),
            "north": (EV_KEY, north), "back": (EV_KEY, BTN_SELECT), "start": (EV_KEY, BTN_START),
            "guide": (EV_KEY, BTN_MODE), "left_stick": (EV_KEY, BTN_THUMBL),
            "right_stick": (EV_KEY, BTN_THUMBR), "left_shoulder": (EV_KEY, BTN_TL),
            "right_shoulder": (EV_KEY, BTN_TR), "left_trigger": left_trigger,
            "right_trigger": right_trigger,
            "dpad_left": (EV_ABS, ABS_HAT0X, -1), "dpad_right": (EV_ABS, ABS_HAT0X, 1),
            "dpad_up": (EV_ABS, ABS_HAT0Y, -1), "dpad_down": (EV_ABS, ABS_HAT0Y, 1)}


HATS = [(ABS_HAT0X, -1, 1, 0, 0, 0), (ABS_HAT0Y, -1, 1, 0, 0, 0)]

# xpad: the X button (west) is BTN_X (0x133, the code BTN_NORTH shares), Y is BTN_Y.
XBOX_360 = PadKind(
    "Microsoft X-Box 360 pad", "X360 Controller", (BUS_USB, 0x045E, 0x028E, 0x0114),
    [BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE,
     BTN_THUMBL, BTN_THUMBR],
    [(ABS_X, -32768, 32767, 16, 128, 0), (ABS_Y, -32768, 32767, 16, 128, 0), (ABS_Z, 0, 255, 0, 0, 0),
     (ABS_RX, -32768, 32767, 16, 128, 0), (ABS_RY, -32768, 32767, 16, 128, 0), (ABS_RZ, 0, 255, 0, 0, 0)]
    + HATS,
    _gamepad_parts(BTN_NORTH, BTN_WEST, (EV_ABS, ABS_Z, 255), (EV_ABS, ABS_RZ, 255)))

# hid-playstation: cross south, circle east, square BTN_WEST, triangle BTN_NORTH;
# L2 and R2 both buttons and axes; the sticks 0 to 255.
DUALSHOCK_4 = PadKind(
    "Sony Interactive Entertainment Wireless Controller", "PS4 Controller", (BUS_USB, 0x054C, 0x09CC, 0x8111),
    [BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_TL2, BTN_TR2, BTN_SELECT, BTN_START,
     BTN_MODE, BTN_THUMBL, BTN_THUMBR],
    [(ABS_X, 0, 255, 0, 0, 0), (ABS_Y, 0, 255, 0, 0, 0), (ABS_Z, 0, 255, 0, 0, 0),
     (ABS_RX, 0, 255, 0, 0, 0), (ABS_RY, 0, 255, 0, 0, 0), (ABS_RZ, 0, 255, 0, 0, 0)] + HATS,
    _gamepad_parts(BTN_WEST, BTN_NORTH, (EV_ABS, ABS_Z, 255), (EV_ABS, ABS_RZ, 255)),
    stick_range=(0, 255))

# hid-nintendo: B south, A east, Y BTN_WEST, X BTN_NORTH, capture BTN_Z, ZL and ZR
# buttons.
SWITCH_PRO = PadKind(
    "Nintendo Switch Pro Controller", "Nintendo Switch Pro Controller", (BUS_USB, 0x057E, 0x2009, 0x8111),
    [BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_Z, BTN_TL, BTN_TR, BTN_TL2, BTN_TR2, BTN_SELECT,
     BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR],
    [(ABS_X, -32767, 32767, 250, 500, 0), (ABS_Y, -32767, 32767, 250, 500, 0),
     (ABS_RX, -32767, 32767, 250, 500, 0), (ABS_RY, -32767, 32767, 250, 500, 0)] + HATS,
    _gamepad_parts(BTN_WEST, BTN_NORTH, (EV_KEY, BTN_TL2), (EV_KEY, BTN_TR2)),
    stick_range=(-32767, 32767))

# A joystick with no gamepad buttons and ids no database knows: SDL cannot map it.
ARCADE_STICK = PadKind(
    "Stand-in Arcade Stick", "Stand-in Arcade Stick", (BUS_USB, 0x1209, 0xA5A5, 0x0100),
    [BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP],
    [(ABS_X, -127, 127, 0, 0, 0), (ABS_Y, -127, 127, 0, 0, 0)] + HATS,
    {"button0": (EV_KEY, BTN_TRIGGER), "button1": (EV_KEY, BTN_THUMB), "button2": (EV_KEY, BTN_THUMB2),
     "button3": (EV_KEY, BTN_TOP), "dpad_left": (EV_ABS, ABS_HAT0X, -1), "dpad_right": (EV_ABS, ABS_HAT0X, 1)},
    stick_range=(-127, 127))

PAD_KINDS = (XBOX_360, DUALSHOCK_4, SWITCH_PRO)


def sdl_guid(kind: PadKind) -> str:
    """The device's GUID as SDL's mappings write it (no name CRC)."""
    bus, vendor, product, version = kind.ids
    return struct.pack("<HHHHHHHH", bus, 0, vendor, 0, product, 0, version, 0).hex()


class Pad:
    """One pad plugged into the directory. Each report goes into every queue of the
    pad there is (every open of it, by SDL or by the program itself), as the kernel
    gives one to every reader of an event device."""

    def __init__(self, directory: Path, number: int, kind: PadKind):
        self.kind = kind
        self.number = number
        self.queues = directory / "queues"
        self.node = directory / f"event{number}"
        self.description = directory / f"event{number}.pad"
        lines = ["id " + " ".join(hex(v) for v in kind.ids), f"name {kind.name}",
                 "key " + " ".join(str(k) for k in kind.keys)]
        for code, low, high, *rest in kind.axes:
            at_rest = low if code in (ABS_Z, ABS_RZ) else (low + high) // 2
            lines.append("abs " + " ".join(str(v) for v in (code, low, high, *rest, at_rest)))
        self.description.write_text("\n".join(lines) + "\n")
        staged = directory / f".staged{number}"
        staged.write_bytes(b"")
        os.rename(staged, self.node)  # plugged in: the program's watch sees it come
        self.plugged = True

    def _write(self, *events):
        now = time.time()
        sec, usec = int(now), int((now % 1) * 1e6)
        records = b"".join(struct.pack("<qqHHi", sec, usec, t, c, v) for t, c, v in events)
        records += struct.pack("<qqHHi", sec, usec, EV_SYN, SYN_REPORT, 0)
        # Oldest open first, as the kernel hands an event to its readers: SDL's own
        # open of a pad comes before the program's handle that wakes it.
        queues = sorted(self.queues.glob(f"event{self.number}.*"), key=lambda q: int(q.name.split(".")[1]))
        for queue in queues:
            try:
                fd = os.open(queue, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # closed meanwhile
                continue
            try:
                assert os.write(fd, records) == len(records)
            finally:
                os.close(fd)

    def _part(self, part: str, on: bool):
        event = self.kind.parts[part]
        if event[0] == EV_KEY:
            return (EV_KEY, event[1], 1 if on else 0)
        return (EV_ABS, event[1], event[2] if on else 0)

    def press(self, *parts: str):
        """Presses the parts together, in one report."""
        self._write(*(self._part(p, True) for p in parts))

    def release(self, *parts: str):
        self._write(*(self._part(p, False) for p in parts))

    def tap(self, *parts: str, seconds: float = 0.1):
        """Pressed, held a while (a report read with its release in one go would show
        nothing), released."""
        self.press(*parts)
        time.sleep(seconds)
        self.release(*parts)

    def stick(self, x: float):
        """The left stick's x, -32768 (full left) to 32767, in the pad's own range."""
        low, high = self.kind.stick_range
        value = round(low + (x + 32768) * (high - low) / 65535)
        self._write((EV_ABS, ABS_X, value))

    def unplug(self):
        """The device goes away: its node is removed."""
        if self.plugged:
            self.node.unlink()
            self.plugged = False


class PadDirectory:
    """The stand-in for /dev/input."""

    def __init__(self, scratch: Path):
        self.path = Path(scratch) / "input"
        self.path.mkdir()
        self.log = Path(scratch) / "pads.log"
        self.plugged: list[Pad] = []
        self.next_number = 0

    def env(self, base: dict, shim: str) -> dict:
        env = dict(base, LD_PRELOAD=shim, PAD_DIR=str(self.path), PAD_LOG=str(self.log))
        env.update(SDL_ENVIRONMENT)
        return env

    def plug(self, kind: PadKind) -> Pad:
        pad = Pad(self.path, self.next_number, kind)
        self.next_number += 1
        self.plugged.append(pad)
        return pad

    def log_lines(self) -> list[str]:
        return self.log.read_text().splitlines() if self.log.exists() else []

    def unplug_all(self):
        for pad in self.plugged:
            pad.unplug()
