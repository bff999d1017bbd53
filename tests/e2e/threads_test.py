"""The program's threads during play: four of its own, each named (the emulation,
which is the main thread, the host's events, the presenter and the file writer),
beside the two that the library starts and does not name (its background thread,
which runs its X events and sound mixing, and its timer's thread), and in the race
detector's build the detector's own.

Environment: VEXMOOR_PROGRAM (the program).
Run one test: python3 threads_test.py Threads.test_four_threads_of_its_own_in_play
"""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import harness
import test_rom

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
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
    def test_four_threads_of_its_own_in_play(self):
        scratch = Path(tempfile.mkdtemp(prefix="vexmoor-threads-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        harness.lay_out_rom_set(scratch, 0, test_rom.image())
        with harness.Session(PROGRAM, ["0"], cwd=scratch) as game:
            pid = game.proc.pid
            # Play has begun once the threads it starts are there.
            harness.wait_until(lambda: sorted(n for t, n in threads(pid) if t != pid and n != "vexmoor") == NAMED, 10)
            seen = threads(pid)
            named = sorted(n for t, n in seen if t != pid and n != "vexmoor")
            unnamed = [t for t, n in seen if t != pid and n == "vexmoor"]
            self.assertEqual(named, NAMED, seen)
            detector = "libtsan" in Path(f"/proc/{pid}/maps").read_text()
            self.assertEqual(len(unnamed), LIBRARY_THREADS + detector, f"threads besides ours and the library's: {seen}")
            game.press("Escape")
            self.assertEqual(game.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
