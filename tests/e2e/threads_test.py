"""The program's threads during play: four of its own, each named (the emulation,
which is the main thread, the host's events, the presenter and the file writer),
beside the two that the library starts and does not name (its background thread,
which runs its X events and sound mixing, and its timer's thread), and in the race
detector's build the detector's own. So with no pad, and with a pad plugged in
(through the stand-in for /dev/input): the pads are serviced among the host's
events, and SDL starts no thread for them.

Environment: VEXMOOR_PROGRAM (the program), EVDEV_STAND_IN (the preload library).
Run one test: python3 threads_test.py Threads.test_four_threads_of_its_own_in_play
"""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import harness
import stand_in_pads as pads
import test_rom

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
STAND_IN = os.path.abspath(os.environ.get(
    "EVDEV_STAND_IN", str(Path(PROGRAM).parent / "tests" / "e2e" / "evdev_stand_in.so")))
NAMED = ["file writer", "host events", "presenter"]
LIBRARY_THREADS = 2


def threads(pid):
    """(thread id, name) of each thread of the process."""
    found = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        try:
            found.append((int(tid), Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()))
        except FileNotFoundError:  # ended meanwhile
            pass
    return found


class Threads(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="vexmoor-threads-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        harness.lay_out_rom_set(self.scratch, 0, test_rom.image())

    def assert_four_of_its_own(self, env=None, ready=lambda pid: True):
        """The threads once play has begun (its threads are there) and `ready` holds."""
        with harness.Session(PROGRAM, ["0"], cwd=self.scratch, env=env) as game:
            pid = game.proc.pid
            harness.wait_until(lambda: sorted(n for t, n in threads(pid) if t != pid and n != "vexmoor") == NAMED
                               and ready(pid), 10)
            seen = threads(pid)
            named = sorted(n for t, n in seen if t != pid and n != "vexmoor")
            unnamed = [t for t, n in seen if t != pid and n == "vexmoor"]
            self.assertEqual(named, NAMED, seen)
            self.assertTrue(ready(pid), "the state waited for")
            detector = "libtsan" in Path(f"/proc/{pid}/maps").read_text()
            self.assertEqual(len(unnamed), LIBRARY_THREADS + detector, f"threads besides ours and the library's: {seen}")
            game.press("Escape")
            self.assertEqual(game.wait_exit(10), 0)

    def test_four_threads_of_its_own_in_play(self):
        self.assert_four_of_its_own()

    def test_four_threads_of_its_own_with_a_pad(self):
        directory = pads.PadDirectory(self.scratch)
        self.addCleanup(directory.unplug_all)
        pad = directory.plug(pads.XBOX_360)
        queues = directory.path / "queues"

        def pad_opened(pid):
            # SDL's open of the pad's device and the program's own handle that wakes it.
            return len(list(queues.glob(f"event{pad.number}.*.{pid}"))) == 2

        self.assert_four_of_its_own(directory.env(dict(os.environ), STAND_IN), pad_opened)


if __name__ == "__main__":
    unittest.main(verbosity=2)
