"""Console transcripts of the program, run as a player runs it, without a display.

Each test makes a scratch directory, lays out what the case needs (ROM sets, a
sample datafile made with the library's dat tool), runs the program there with
DISPLAY unset and one key on standard input, and checks the exact console text
after the banner and the exit status. Without a display every run ends at the
screen step, after all loading steps have been reported.

Environment: VEXMOOR_PROGRAM (the program), VEXMOOR_VERSION (the project's
version), DAT_TOOL (the dat tool), FAILING_CALLOC and FAILING_READ (the preloads
that make an allocation or the reads of a file fail), VALGRIND (valgrind, which
shows what a refusal leaks).
"""

import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import wave
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
import harness  # noqa: E402  (ROM set layout shared with the end-to-end tests)
sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "fuzz"))
from make_sound_seeds import pcm_wav  # noqa: E402  (the sample files of the fuzz seeds)
import refused_inputs  # noqa: E402  (the kinds of input the sample readers refuse)

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DAT_TOOL = os.environ.get("DAT_TOOL", "dat")
VERSION = os.environ.get("VEXMOOR_VERSION", "1.5")
FAILING_CALLOC = os.environ.get("FAILING_CALLOC")
FAILING_READ = os.environ.get("FAILING_READ")
VALGRIND = os.environ.get("VALGRIND") or shutil.which("valgrind")
RUN_TIMEOUT = 20
# A signal's end with a console that takes nothing: the program waits a quarter of a
# second for its last lines and is gone some 0.3 s after the signal; a console that
# held the end would hold it for ever.
HELD_CONSOLE_END = 3.0
SAVED = Path(__file__).resolve().parents[3] / "fuzz" / "saved"  # the fuzz targets' saved inputs

BANNER = (
    "Vexmoor Emulator v1.5. \n"
    "Written by the Vexmoor developers.\n\n"
    "The ROM images that the games need are not part of this program:\n"
    "they belong to the makers of the original arcade games.\n"
    "For additional information read the readme.txt file\n\n\n"
    "Keyboard configuration: 3-insert coin,1/2 - start one or two player \n"
    "left and right arrows - moving the ship,control - fire\n"
    "F1/F2-pause and resume,Esc-exit to Dos,T - tilt\n\n"
    "Press any key to continue\n"
)
FIXED_BANNER_TEXTS = [
    "Vexmoor Emulator v1.5. \n",
    "For additional information read the readme.txt file\n\n\n",
    "Keyboard configuration: 3-insert coin,1/2 - start one or two player \n",
    "left and right arrows - moving the ship,control - fire\n",
    "F1/F2-pause and resume,Esc-exit to Dos,T - tilt\n\n",
    "Press any key to continue\n",
]

MEMORY_OK = "Allocating memory...OK"
ROMS_OK = "\n Loading game Roms...OK"
AUDIO_OK = "\n Loading Audio Data...OK"
SCREEN_FAIL = "\n" + harness.SCREEN_FAILURE


def window_reason(display=None):
    """The line on standard error that follows SCREEN_FAIL: why no window."""
    if display is None:
        return "no X display: DISPLAY is not set\n"
    if all(" " < c < "\x7f" for c in display):
        return f"the X server of DISPLAY={display} could not be reached\n"
    return "the X server named by DISPLAY could not be reached\n"


def no_display_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def run(cwd, args=(), stdin=b"\n", wrapper=(), env=None):
    return subprocess.run([*wrapper, PROGRAM, *args], cwd=cwd, input=stdin,
                          capture_output=True, env={**no_display_env(), **(env or {})},
                          timeout=RUN_TIMEOUT)


def main_thread_asleep(pid):
    """Whether the program's main thread sleeps in the kernel: held by a write or a
    wait, not running."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "S"


def after_banner(result):
    out = result.stdout.decode()
    if not out.startswith(BANNER):
        raise AssertionError(f"banner not as expected: {out[:len(BANNER) + 40]!r}")
    return out[len(BANNER):]


def shown(path, directory):
    """A ROM file's path as the program names it: from the directory it starts in."""
    return str(Path(path).relative_to(directory))


def make_sample_bank(directory, count=9, option=""):
    """vexmoor.dat with `count` small 8-bit samples, made with dat."""
    work = Path(directory) / "wav"
    work.mkdir(exist_ok=True)
    names = []
    for k in range(count):
        name = work / f"s{k}.wav"
        with wave.open(str(name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(11025)
            w.writeframes(bytes(128 + (i * (k + 1)) % 50 for i in range(30 + k)))
        names.append(str(name))
    target = Path(directory) / "vexmoor.dat"
    target.unlink(missing_ok=True)  # dat would add to an existing file
    cmd = [DAT_TOOL, *([option] if option else []), str(target), "-a", "-t", "SAMP", *names]
    subprocess.run(cmd, check=True, capture_output=True, timeout=RUN_TIMEOUT)
    shutil.rmtree(work)
    return target


def sample_set(count=9):
    """The files of a set, by name: 0.wav ... count-1.wav."""
    return {f"{k}.wav": pcm_wav(frames=30 + k, width=1, rate=11025, seed=k) for k in range(count)}


def make_folder(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


def zip_with_twice(path, files):
    """A way to make an archive whose 2.wav is there twice."""
    def make():
        make_zip(path, files)
        with zipfile.ZipFile(path, "a") as z, warnings_off():
            z.writestr("2.wav", files["2.wav"])
    return make


def warnings_off():
    import contextlib
    import warnings

    @contextlib.contextmanager
    def quiet():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            yield
    return quiet()


def make_zip(path, files, compression=zipfile.ZIP_DEFLATED):
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return path


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-transcript-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def lay_out(self, variant, directory=None):
        return harness.lay_out_rom_set(directory or self.dir, variant, bytes(0x5000))

    def assert_transcript(self, result, expected, status, errors="", display=None):
        """The console's text after the banner, the exit status, and what came on
        standard error (nothing, unless the case names a file; and after a window
        that could not be opened, the reason, for no DISPLAY or for `display`)."""
        self.assertEqual(after_banner(result), expected)
        self.assertEqual(result.returncode, status)
        if expected.endswith(SCREEN_FAIL):
            errors += window_reason(display)
        self.assertEqual(result.stderr.decode(), errors)


class CommandLine(Scratch):
    """Each row of the command-line table: only the set the row must choose is
    present, and a sample bank is present; the transcript shows which set loaded
    and whether the samples were loaded."""

    ROWS = [
        ([], 0, False),
        (["s"], 0, True),
        (["sound"], 0, True),
        (["3", "s"], 3, True),
        (["s", "3"], 0, True),
        (["2", "silent"], 2, True),
        (["2", "x"], 2, False),
        (["S"], 0, False),
        (["1"], 1, False),
        (["4"], 4, False),
        (["7"], 0, False),
        (["-1"], 0, False),
        (["abc"], 0, False),
        (["260"], 4, False),
        (["257"], 1, False),
        (["1", "x", "s"], 1, False),
        (["3", "s", "junk"], 3, True),
        # Options and their values are not positional arguments.
        (["--ships", "5", "3", "s"], 3, True),
        (["2", "--dips=0x8B", "silent"], 2, True),
        (["--coin-info", "off", "s", "4"], 0, True),
    ]

    def test_rows(self):
        make_sample_bank(self.dir)
        for args, game, sound in self.ROWS:
            with self.subTest(args=args):
                set_dir = self.dir / harness.ROM_SETS[game][0]
                self.lay_out(game)
                expected = MEMORY_OK + ROMS_OK + (AUDIO_OK if sound else "") + SCREEN_FAIL
                self.assert_transcript(run(self.dir, args), expected, 1)
                # Any other set than the chosen one fails to load, at its first file.
                shutil.rmtree(set_dir)
                for other in range(5):
                    if other != game:
                        self.lay_out(other)
                name, files = harness.ROM_SETS[game]
                self.assert_transcript(
                    run(self.dir, args),
                    MEMORY_OK + "\n Loading game Roms...Failure: loading ROM failed\n", 1,
                    f"{name}/{name}.{files[0][0]}: no such file\n")
                for other in range(5):
                    shutil.rmtree(self.dir / harness.ROM_SETS[other][0], True)


class Loading(Scratch):
    ROM_FAIL = MEMORY_OK + "\n Loading game Roms...Failure: loading ROM failed\n"
    AUDIO_FAIL = MEMORY_OK + ROMS_OK + "\n Loading Audio Data...Failure: loading audio file failed\n"

    @unittest.skipUnless(FAILING_CALLOC, "FAILING_CALLOC names the preload library")
    def test_allocation_failures(self):
        self.lay_out(0)
        for size, expected, errors in ((0x2000, MEMORY_OK[:-2] + "Failure: memory allocation failed\n", ""),
                                       (0x5000, self.ROM_FAIL, "the ROM image: out of memory\n")):
            with self.subTest(size=hex(size)):
                env = {"LD_PRELOAD": FAILING_CALLOC, "VEXMOOR_FAIL_CALLOC": str(size)}
                self.assert_transcript(run(self.dir, env=env), expected, 1, errors)
        # The preload itself changes nothing else.
        env = {"LD_PRELOAD": FAILING_CALLOC, "VEXMOOR_FAIL_CALLOC": "0"}
        self.assert_transcript(run(self.dir, env=env), MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1)

    def test_missing_rom_file(self):
        for variant in range(5):
            with self.subTest(variant=variant):
                paths = self.lay_out(variant)
                paths[-1].unlink()
                self.assert_transcript(run(self.dir, [str(variant)]), self.ROM_FAIL, 1,
                                       shown(paths[-1], self.dir) + ": no such file\n")
                shutil.rmtree(paths[0].parent)

    def test_later_files_are_never_opened(self):
        paths = self.lay_out(4)
        paths[2].unlink()  # cosmicmo.3
        trace = self.dir / "trace.txt"
        result = run(self.dir, ["4"], wrapper=["strace", "-f", "-qq", "-e", "trace=open,openat",
                                               "-o", str(trace)])
        self.assert_transcript(result, self.ROM_FAIL, 1, "cosmicmo/cosmicmo.3: no such file\n")
        opened = [line for line in trace.read_text().splitlines() if "cosmicmo/" in line]
        names = [f"./cosmicmo/cosmicmo.{k}" for k in range(1, 8)]
        for name in names[:2]:
            self.assertEqual(sum(f'"{name}"' in line for line in opened), 1, name)
        # The missing file is looked up, not opened; the later ones not even that.
        for name in names[2:]:
            self.assertFalse(any(f'"{name}"' in line for line in opened), name)

    def test_short_empty_and_long_files_load(self):
        # Each is named on standard error, in load order, once the step is done;
        # the console says what it always says.
        paths = self.lay_out(1)
        paths[0].write_bytes(b"\x01" * 10)
        paths[1].write_bytes(b"")
        paths[4].write_bytes(b"\x02" * 0x1000)
        self.assert_transcript(run(self.dir, ["1"]), MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1,
                               "invdelux/invdelux.h: 10 bytes where 2048 are expected; the rest reads as 0\n"
                               "invdelux/invdelux.g: 0 bytes where 2048 are expected; the rest reads as 0\n"
                               "invdelux/invdelux.d: 4096 bytes where 2048 are expected;"
                               " only the first 2048 are read\n")

    def test_set_in_another_directory(self):
        self.lay_out(0, self.dir / "games")
        self.assert_transcript(run(self.dir, []), self.ROM_FAIL, 1, "invaders/invaders.h: no such file\n")
        self.assert_transcript(run(self.dir / "games", []), MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1)

    @staticmethod
    def special_files():
        """Ways to put something that is not a regular file at a path: each makes
        it and returns a clean-up."""
        def fifo(path):
            os.mkfifo(path)

        def directory(path):
            path.mkdir()

        def device(path):
            path.symlink_to("/dev/zero")

        def socket_file(path):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(str(path))
            return s.close

        return {"a FIFO": fifo, "a directory": directory, "a device": device, "a socket": socket_file}

    def test_special_files_are_files_that_cannot_be_opened(self):
        # A FIFO with no writer would block the open for ever; a directory would
        # read as an empty file. Each is a failure to open, and a symlink to a
        # regular file still loads.
        paths = self.lay_out(0)
        rom = paths[1]
        whole = rom.read_bytes()
        make_sample_bank(self.dir)
        bank = self.dir / "vexmoor.dat"
        bank_bytes = bank.read_bytes()
        for what, make in self.special_files().items():
            for target, args, expected, errors in ((rom, [], self.ROM_FAIL, f"invaders/invaders.g: {what}\n"),
                                                   (bank, ["s"], self.AUDIO_FAIL, f"vexmoor.dat: {what}\n")):
                with self.subTest(what, file=target.name):
                    target.unlink()
                    close = make(target)
                    try:
                        self.assert_transcript(run(self.dir, args), expected, 1, errors)
                    finally:
                        if close:
                            close()
                        if target.is_dir() and not target.is_symlink():
                            target.rmdir()
                        else:
                            target.unlink()
                        target.write_bytes(whole if target == rom else bank_bytes)
        for target, keep in ((rom, whole), (bank, bank_bytes)):
            real = self.dir / ("real-" + target.name)
            real.write_bytes(keep)
            target.unlink()
            target.symlink_to(real)
        self.assert_transcript(run(self.dir, ["s"]), MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)

    def test_sound_without_any_set_is_the_built_in_set(self):
        self.lay_out(0)
        self.assert_transcript(run(self.dir, ["0", "s"]), MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)

    def test_sets_in_folders_and_archives_load(self):
        self.lay_out(3)
        for what, make in (("samples/einv/", lambda: make_folder(self.dir / "samples" / "einv", sample_set())),
                           ("samples/einv.zip", lambda: make_zip(self.dir / "samples" / "einv.zip", sample_set())),
                           ("samples/invaders.zip",
                            lambda: make_zip(self.dir / "samples" / "invaders.zip", sample_set(),
                                             zipfile.ZIP_STORED))):
            with self.subTest(what):
                shutil.rmtree(self.dir / "samples", True)
                make()
                self.assert_transcript(run(self.dir, ["3", "s"]),
                                       MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)

    def refusals(self):
        """Each damaged source, as a way to lay it out in the scratch directory
        (with ROM set 3, einv, there) and the game to run."""
        samples = self.dir / "samples"
        own, invaders = samples / "einv", samples / "invaders"
        good = sample_set()

        def folder_with(name, data):
            def make():
                make_folder(own, good)
                (own / name).unlink()
                if data is not None:
                    (own / name).write_bytes(data)
            return make

        def folder_with_special(kind):
            def make():
                make_folder(own, good)
                target = own / "4.wav"
                target.unlink()
                if kind == "FIFO":
                    os.mkfifo(target)
                elif kind == "directory":
                    target.mkdir()
                elif kind == "device":
                    target.symlink_to("/dev/zero")
                else:
                    target.symlink_to("4.wav")  # a loop
            return make

        def zip_with(files, compression=zipfile.ZIP_DEFLATED, patch=None):
            def make():
                path = make_zip(samples / "einv.zip", files, compression)
                if patch:
                    path.write_bytes(patch(path.read_bytes()))
            return make

        def in_place_of_zip(make_it):
            def make():
                samples.mkdir(parents=True, exist_ok=True)
                make_it(samples / "einv.zip")
            return make

        whole = good["1.wav"]
        huge_length = whole[:40] + (0x7FFFFFF0).to_bytes(4, "little") + whole[44:]
        header_only = whole[:4] + (36).to_bytes(4, "little") + whole[8:40] + (0).to_bytes(4, "little")

        def broken_directory(data):
            at = data.rfind(b"PK\x01\x02")
            return data[:at] + b"XX\x01\x02" + data[at + 4:]

        def lie_about_size(data):
            # 0.wav says it inflates to 8 bytes fewer than it does, in its local
            # header (offset 22) and in the central directory (offset 24).
            size = len(good["0.wav"]).to_bytes(4, "little")
            local = data.find(b"PK\x03\x04")
            central = data.find(b"PK\x01\x02")
            smaller = (len(good["0.wav"]) - 8).to_bytes(4, "little")
            assert data[local + 22:local + 26] == size and data[central + 24:central + 28] == size
            data = data[:local + 22] + smaller + data[local + 26:]
            return data[:central + 24] + smaller + data[central + 28:]

        big = pcm_wav(width=1, data=bytes((16 << 20) + 1))  # one 8-bit frame more than a sample file may hold
        bomb = dict(good, **{"0.wav": big})
        eight_mib = pcm_wav(width=1, data=bytes((7 << 20) + (1 << 19)))
        all_big = {f"{k}.wav": eight_mib for k in range(9)}  # 67.5 MiB in all

        def dangling_bank():
            (self.dir / "vexmoor.dat").symlink_to("no-such-bank.dat")
            make_folder(invaders, good)

        def damaged_bank():
            (self.dir / "vexmoor.dat").write_bytes(b"slh.ALL.\x00\x00\x00\x09")
            make_folder(invaders, good)

        def damaged_own_folder():
            make_folder(own, sample_set(8))
            make_folder(invaders, good)

        def folder_is_a_file():
            samples.mkdir()
            own.write_bytes(b"not a folder")

        def folder_loop():
            samples.mkdir()
            own.symlink_to("einv")

        own_file = "samples/einv/{}: {}".format
        own_zip = "samples/einv.zip: {}".format
        return {
            "a sample missing from a folder": (folder_with("8.wav", None), own_file("8.wav", "no such file")),
            "a sample missing from an archive": (zip_with(sample_set(8)), own_zip("8.wav: it is not in the archive")),
            "an empty WAV file": (folder_with("3.wav", b""), own_file("3.wav", "it is not a WAV file (RIFF WAVE)")),
            "a WAV file with no frames": (folder_with("3.wav", header_only), own_file("3.wav", "it holds no frames")),
            "a truncated WAV file": (folder_with("3.wav", whole[:-7]), own_file(
                "3.wav", "it is cut short: its RIFF chunk states 67 bytes, the file holds 60")),
            "a WAV file that is not audio": (folder_with("3.wav", b"Just some text, no sound at all.\n" * 20),
                                             own_file("3.wav", "it is not a WAV file (RIFF WAVE)")),
            "a WAV file with a huge stated length": (folder_with("3.wav", huge_length), own_file(
                "3.wav", "it is cut short: its data chunk states 2147483632 bytes, the file holds 31")),
            # libsndfile would try it as MPEG, whose decoder reports each bad frame
            # on stderr; it is refused before any decoder sees it.
            "a file that is tried as MPEG": (
                folder_with("3.wav", (SAVED / "wav_sample" / "not-audio-tried-as-mpeg.wav").read_bytes()),
                own_file("3.wav", "it is not a WAV file (RIFF WAVE)")),
            "a FIFO in place of a sample": (folder_with_special("FIFO"), own_file("4.wav", "a FIFO")),
            "a directory in place of a sample": (folder_with_special("directory"), own_file("4.wav", "a directory")),
            "a device in place of a sample": (folder_with_special("device"), own_file("4.wav", "a device")),
            "a symlink loop in place of a sample": (folder_with_special("loop"), own_file(
                "4.wav", "a symlink loop")),
            "a symlink loop in place of the folder": (folder_loop, "samples/einv: not a folder"),
            "a file in place of the folder": (folder_is_a_file, "samples/einv: not a folder"),
            "an archive with a broken directory": (zip_with(good, patch=broken_directory), own_zip(
                "libzip cannot read it: Not a zip archive")),
            "an archive cut short": (zip_with(good, patch=lambda data: data[:len(data) // 2]), own_zip(
                "it is not a zip archive (it has no end of central directory record)")),
            "an archive that is no archive": (in_place_of_zip(lambda p: p.write_bytes(b"PK not really")), own_zip(
                "it is not a zip archive")),
            "a FIFO in place of the archive": (in_place_of_zip(os.mkfifo), own_zip("a FIFO")),
            "a member inflating past 16 MiB": (zip_with(bomb), own_zip(
                "0.wav: it inflates to more than the 16 MiB a file may")),
            "members inflating past 64 MiB in all": (zip_with(all_big), own_zip(
                "8.wav: with it the nine files inflate to more than the 64 MiB they may")),
            "a member inflating past its stated size": (zip_with(good, zipfile.ZIP_STORED, lie_about_size), own_zip(
                "0.wav: it does not inflate to its stated size and CRC")),
            "a member named with ../": (zip_with(dict(good, **{"../0.wav": good["0.wav"]})), own_zip(
                "a member's name is empty, absolute or climbs out with \"..\"")),
            "a member with an absolute name": (zip_with(dict(good, **{"/tmp/0.wav": good["0.wav"]})), own_zip(
                "a member's name is empty, absolute or climbs out with \"..\"")),
            "a member named twice": (zip_with_twice(samples / "einv.zip", good), own_zip(
                "2.wav: it is in the archive twice")),
            "a damaged vexmoor.dat before a good set": (damaged_bank, "vexmoor.dat: its contents are damaged"),
            "a vexmoor.dat that leads nowhere before a good set": (
                dangling_bank, "vexmoor.dat: no such file"),
            "a damaged game's set before a good samples/invaders": (damaged_own_folder, own_file(
                "8.wav", "no such file")),
        }

    def test_damaged_sample_sets_are_refused(self):
        # Each refusal ends the program with the failure line and status 1, at
        # once and without a signal (runs take some 10 ms here; a second is the
        # bound), and, under valgrind, without losing a block on the way.
        self.lay_out(3)
        for what, (make, detail) in self.refusals().items():
            with self.subTest(what):
                shutil.rmtree(self.dir / "samples", True)
                (self.dir / "vexmoor.dat").unlink(missing_ok=True)
                make()
                started = time.monotonic()
                result = run(self.dir, ["3", "s"])
                elapsed = time.monotonic() - started
                self.assert_transcript(result, self.AUDIO_FAIL, 1, detail + "\n")
                self.assertLess(elapsed, 1.0)
                if VALGRIND:
                    checked = run(self.dir, ["3", "s"], wrapper=[VALGRIND, "-q", "--leak-check=full",
                                                                 "--errors-for-leak-kinds=definite",
                                                                 "--error-exitcode=99"])
                    self.assertEqual(checked.returncode, 1, checked.stderr.decode()[-2000:])
                    self.assertEqual(after_banner(checked), self.AUDIO_FAIL)
                    self.assertEqual(checked.stderr.decode(), detail + "\n")

    # What start-up says of each kind of input the sample readers refuse
    # (fuzz/refused_inputs.py), laid out at full size as a player lays out a set.
    REFUSED_KINDS = {
        "list-sub-chunk-past-its-parent":
            "samples/invaders/0.wav: it is cut short: its zzzz chunk states 4294967287 bytes, the file holds 8",
        "list-sub-chunk-past-its-parent-before-fmt":
            "samples/invaders/0.wav: it is cut short: its zzzz chunk states 4294967287 bytes, the file holds 56",
        "rifx-list-sub-chunk-past-its-parent": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "ogg-vorbis-255-channels": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "ogg-first-page-alone": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "rf64-cut-short": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "rf64-stating-2-62-bytes": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "w64-stating-2-62-bytes": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "au-cut-short": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "caf-cut-short": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "sds-stating-2m-frames": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "riff-data-past-the-end":
            "samples/invaders/0.wav: it is cut short: its data chunk states 2000 bytes, the file holds 177",
        "aiff": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "flac": "samples/invaders/0.wav: it is not a WAV file (RIFF WAVE)",
        "ima-adpcm-wav": "samples/invaders/0.wav: it is coded as format 17, not PCM, float, A-law or µ-law",
        "alaw-decoding-past-16-mib": "samples/invaders/0.wav: decoded with its channels it would take 16777218 "
                                     "bytes, more than the 16 MiB a sample may",
        "zip-member-list-sub-chunk-past-its-parent": "samples/invaders.zip: 0.wav: it is cut short: its zzzz chunk "
                                                     "states 4294967287 bytes, the file holds 8",
        "zip-over-4096-members": "samples/invaders.zip: it states 400000 members, more than the 4096 an archive may have",
        "zip-directory-over-1-mib":
            "samples/invaders.zip: its central directory takes 1201409 bytes, more than the 1 MiB it may",
        "zip-many-end-records": "samples/invaders.zip: it has more than one end of central directory record",
        "zip-4096-entries-on-one-local-header": "samples/invaders.zip: 0.wav: it is not a WAV file (RIFF WAVE)",
        "zip-member-symlink": "samples/invaders.zip: 0.wav: a symbolic link",
        "zip-member-directory": "samples/invaders.zip: 0.wav: a directory",
        "zip-member-fifo": "samples/invaders.zip: 0.wav: a FIFO",
        "zip-member-character-device": "samples/invaders.zip: 0.wav: a device",
        "zip-member-dos-directory-bit": "samples/invaders.zip: 0.wav: a directory",
        "bank-sample-over-16-mib": "vexmoor.dat: its sample 0 takes more than the 16 MiB a sample may",
        "bank-nine-over-64-mib": "vexmoor.dat: its nine samples take more than the 64 MiB they may",
    }

    def test_refused_kinds_of_input(self):
        # Each kind ends start-up with the failure line, the file and its fault
        # on standard error and nothing else, at once (some 10-60 ms here; a
        # second is the bound), and under valgrind without a block lost.
        self.assertEqual(set(self.REFUSED_KINDS), {kind.name for kind in refused_inputs.KINDS})
        self.lay_out(0)
        for kind in refused_inputs.KINDS:
            with self.subTest(kind.name):
                shutil.rmtree(self.dir / "samples", True)
                (self.dir / "vexmoor.dat").unlink(missing_ok=True)
                refused_inputs.lay_out(kind, self.dir)
                started = time.monotonic()
                result = run(self.dir, ["s"])
                elapsed = time.monotonic() - started
                self.assert_transcript(result, self.AUDIO_FAIL, 1, self.REFUSED_KINDS[kind.name] + "\n")
                self.assertLess(elapsed, 1.0)
                if VALGRIND:
                    checked = run(self.dir, ["s"], wrapper=[VALGRIND, "-q", "--leak-check=full",
                                                           "--errors-for-leak-kinds=definite", "--error-exitcode=99"])
                    self.assertEqual(checked.returncode, 1, checked.stderr.decode()[-2000:])
                    self.assertEqual(checked.stderr.decode(), self.REFUSED_KINDS[kind.name] + "\n")

    @unittest.skipUnless(FAILING_READ, "FAILING_READ names the preload library")
    def test_failed_reads_are_failures(self):
        # A read that fails with EIO is no short file: a ROM file's is "loading ROM
        # failed", a sample file's "loading audio file failed".
        self.lay_out(0)
        cases = [("invaders.f", [], self.ROM_FAIL, "invaders/invaders.f: a read error\n"),
                 ("vexmoor.dat", ["s"], self.AUDIO_FAIL, "vexmoor.dat: a read error\n"),
                 ("samples/invaders/5.wav", ["s"], self.AUDIO_FAIL, "samples/invaders/5.wav: a read error\n"),
                 ("samples/invaders.zip", ["s"], self.AUDIO_FAIL, "samples/invaders.zip: a read error\n")]
        for name, args, expected, errors in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir / "samples", True)
                (self.dir / "vexmoor.dat").unlink(missing_ok=True)
                if name == "vexmoor.dat":
                    make_sample_bank(self.dir)
                elif name.endswith(".zip"):
                    make_zip(self.dir / name, sample_set())
                elif name.startswith("samples"):
                    make_folder(self.dir / "samples" / "invaders", sample_set())
                env = {"LD_PRELOAD": FAILING_READ, "VEXMOOR_FAIL_READ": "/" + name}
                self.assert_transcript(run(self.dir, args, env=env), expected, 1, errors)
                # The preload itself changes nothing else.
                env["VEXMOOR_FAIL_READ"] = "/no-such-file"
                self.assert_transcript(run(self.dir, args, env=env),
                                       MEMORY_OK + ROMS_OK + (AUDIO_OK if args else "") + SCREEN_FAIL, 1)

    def test_a_bank_loads_under_a_file_size_limit(self):
        # Loading writes no file: a limit on the size of files written (here
        # 145 KiB) changes nothing.
        self.lay_out(0)
        make_sample_bank(self.dir)
        import resource
        limit = 145 * 1024

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = subprocess.run([PROGRAM, "s"], cwd=self.dir, input=b"\n", capture_output=True,
                                env=no_display_env(), timeout=RUN_TIMEOUT, preexec_fn=limited)
        self.assert_transcript(result, MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)

    def test_sound_off_never_opens_the_sample_bank(self):
        self.lay_out(0)
        (self.dir / "vexmoor.dat").write_bytes(b"not a datafile")
        trace = self.dir / "trace.txt"
        result = run(self.dir, ["0"], wrapper=["strace", "-f", "-qq", "-e", "trace=open,openat",
                                               "-o", str(trace)])
        self.assert_transcript(result, MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1)
        self.assertNotIn("vexmoor.dat", trace.read_text())

    def test_damaged_sample_banks_are_refused(self):
        self.lay_out(0)
        whole = make_sample_bank(self.dir).read_bytes()
        # Each refusal names the file and says why, on one line of standard error.
        reasons = {
            "eight samples": "its object 8 is not a sample",
            "foreign file": "it is not a datafile",
            "empty file": "it is not a datafile",
        }
        cases = {
            "eight samples": None,
            "foreign file": b"RIFF....WAVEfmt ",
            "empty file": b"",
        }
        for length in range(0, len(whole), max(1, len(whole) // 23)):
            cases[f"cut to {length} bytes"] = whole[:length]
        cases["a huge expanded size"] = (b"slh.ALL." + (1).to_bytes(4, "big") + b"SAMP" + (20).to_bytes(4, "big")
                                         + (-0x7FFFFFFF).to_bytes(4, "big", signed=True) + bytes(20))
        # The inputs saved from fuzzing, each a bank that crashed or misled the
        # library's own loader.
        for saved in sorted((SAVED / "sample_bank").iterdir()):
            cases[saved.name] = saved.read_bytes()
        for what, contents in cases.items():
            with self.subTest(what):
                if contents is None:
                    make_sample_bank(self.dir, count=8)
                else:
                    (self.dir / "vexmoor.dat").write_bytes(contents)
                result = run(self.dir, ["s"])
                self.assertEqual(after_banner(result), self.AUDIO_FAIL)
                self.assertEqual(result.returncode, 1)
                if what in reasons:
                    self.assertEqual(result.stderr.decode(), f"vexmoor.dat: {reasons[what]}\n")
                else:
                    self.assertRegex(result.stderr.decode(), r"\Avexmoor\.dat: [^\n]+\n\Z")

    def test_compressed_sample_banks_load(self):
        self.lay_out(0)
        for option in ("-c1", "-c2"):
            with self.subTest(option):
                make_sample_bank(self.dir, option=option)
                self.assert_transcript(run(self.dir, ["s"]),
                                       MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)

    def test_objects_after_the_samples_are_dropped(self):
        # The nine samples and then a font object, which the library's loader would
        # decode without checking; it never reaches the loader. dat's uncompressed
        # layout is the packfile magic, the datafile magic, the object count, then
        # the objects.
        self.lay_out(0)
        whole = make_sample_bank(self.dir).read_bytes()
        assert whole[:8] == b"slh.ALL."
        count = int.from_bytes(whole[8:12], "big")
        font = b"FONT" + (12).to_bytes(4, "big") * 2 + bytes(12)
        (self.dir / "vexmoor.dat").write_bytes(whole[:8] + (count + 1).to_bytes(4, "big") + whole[12:] + font)
        self.assert_transcript(run(self.dir, ["s"]), MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1)


class Options(Scratch):
    """--help, --version and mistakes end the program before the banner, without
    waiting for a key: standard input stays open and silent throughout."""

    OPTIONS = ("--help", "--version", "--ships", "--bonus", "--coin-info", "--dips", "--hiscore", "--run-ahead",
               "--record", "--playback", "--verify", "--video", "--video-scale", "--video-lossless")

    def run_without_key(self, args):
        """(status, stdout, stderr) of a run whose standard input never delivers a key."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([PROGRAM, *args], cwd=self.dir, stdin=subprocess.PIPE,
                                    stdout=out, stderr=err, env=no_display_env())
            try:
                proc.wait(RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise AssertionError(f"{args}: still running, waiting for a key")
            finally:
                proc.stdin.close()
            out.seek(0)
            err.seek(0)
            return proc.returncode, out.read().decode(), err.read().decode()

    def test_help(self):
        self.lay_out(0)
        for args in (["--help"], ["3", "s", "--help"], ["--help", "--no-such-option"]):
            with self.subTest(args=args):
                status, out, err = self.run_without_key(args)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith("Usage: vexmoor [GAME] [s] [OPTION]...\n"), out[:80])
                self.assertNotIn("Vexmoor Emulator", out)
                self.assertNotIn("OK", out)
        for option in self.OPTIONS:
            self.assertIn(f"  {option}", out)
        # Every key of the game, in the first column of the key table.
        table = out[out.index("\nKeys:\n"):].splitlines()[2:]
        keys = set()
        for line in table[:[line.startswith("  ") for line in table].index(False)]:
            keys.update(line[:22].strip().split(", "))
        self.assertLessEqual({"3", "1", "2", "Left", "Right", "Ctrl", "T", "F1", "F2", "Alt+Enter", "F11",
                              "F5", "F6", "F7", "F12", "Backspace", "Tab", "Esc"}, keys)
        # Every part of a pad, in the first column of the pads' table.
        pads = out[out.index("\nGamepads"):].splitlines()
        parts = {line[2:36].strip() for line in pads if line.startswith("  ") and not line.startswith("   ")}
        self.assertLessEqual({"d-pad, left stick", "south, east, west, north buttons", "back (select, share, minus)",
                              "start (options, plus)", "left shoulder + start", "guide, or back + start held 1 s",
                              "left / right trigger held", "right shoulder + east / + west", "right stick click"},
                             parts)
        for name, files in harness.ROM_SETS:
            self.assertIn(f"{name}/{name}.{files[0][0]} " + " ".join(f".{s}" for s, _, _ in files[1:]) + "\n",
                          out)
        self.assertIn("\n  vexmoor.dat ", out)
        self.assertIn("\n  $XDG_STATE_HOME/vexmoor/SET-N.state ", out)
        self.assertIn("\n  PICTURES/Vexmoor/SET-DATE-TIME.png ", out)
        self.assertIn("\n  $XDG_DATA_HOME/vexmoor/GAME.hi ", out)
        self.assertTrue(all(len(line) < 80 for line in out.splitlines()), "fits a terminal")

    def test_version(self):
        status, out, err = self.run_without_key(["--version"])
        self.assertEqual((status, out, err), (0, f"vexmoor {VERSION}\n", ""))
        self.assertEqual(self.run_without_key(["4", "--version", "--ships", "9"]), (0, out, ""))
        self.assertTrue(BANNER.startswith(f"Vexmoor Emulator v{VERSION}. \n"), "the banner's version is the same")

    def test_unwritable_standard_output_is_a_failure(self):
        with open("/dev/full", "wb") as full:
            for option in ("--help", "--version"):
                with self.subTest(option):
                    result = subprocess.run([PROGRAM, option], stdin=subprocess.DEVNULL, stdout=full,
                                            stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(), "vexmoor: writing to standard output failed\n")

    def test_mistakes(self):
        # The ROM set and the sample bank are there: only the mistake stops the run.
        self.lay_out(0)
        make_sample_bank(self.dir)
        listed = ", ".join(self.OPTIONS[:-1]) + " and " + self.OPTIONS[-1]
        cases = [
            (["--lives", "5"], f"unknown option --lives; the options are {listed}"),
            (["0", "s", "--Help"], f"unknown option --Help; the options are {listed}"),
            (["--ships"], "--ships takes 3, 4, 5 or 6"),
            (["--ships", "7", "s"], '--ships takes 3, 4, 5 or 6, not "7"'),
            (["--bonus=2000"], '--bonus takes 1000 or 1500, not "2000"'),
            (["--coin-info", "hidden"], '--coin-info takes on or off, not "hidden"'),
            (["--dips", "0x04"], '--dips takes a byte 0xNN with only bits 0, 1, 3 and 7 set, '
                                 'such as 0x8B, not "0x04"'),
            (["--ships", "5", "--ships", "5"], "--ships is given twice; each switch option may be given once"),
            (["--dips", "0x80", "--dips", "0x80"], "--dips is given twice; each switch option may be given once"),
            (["--hiscore", "no"], '--hiscore takes on or off, not "no"'),
            (["--run-ahead", "3"], '--run-ahead takes 0, 1 or 2, not "3"'),
            (["0", "s", "--run-ahead"], "--run-ahead takes 0, 1 or 2"),
            (["--run-ahead=1", "--run-ahead", "2"], "--run-ahead is given twice; it may be given once"),
            (["--version=2"], "--version takes no value"),
            (["--ships", "5\n6"], '--ships takes 3, 4, 5 or 6, not "5\\x0A6"'),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_without_key(args), (2, "", f"vexmoor: {why}\n"))


class Console(Scratch):
    def test_banner_texts(self):
        self.lay_out(0)
        out = run(self.dir).stdout.decode()
        pos = 0
        for text in FIXED_BANNER_TEXTS:
            found = out.find(text, pos)
            self.assertGreaterEqual(found, 0, text)
            pos = found + len(text)
        self.assertFalse(out.startswith("\033"), "no clear-screen code when not a terminal")

    def test_key_wait_needs_no_terminal(self):
        self.lay_out(0)
        for stdin in (b"", b"x", b"xyz\n"):
            with self.subTest(stdin=stdin):
                self.assert_transcript(run(self.dir, stdin=stdin),
                                       MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1)
        closed = subprocess.run([PROGRAM], cwd=self.dir, stdin=subprocess.DEVNULL,
                                capture_output=True, env=no_display_env(), timeout=RUN_TIMEOUT)
        self.assert_transcript(closed, MEMORY_OK + ROMS_OK + SCREEN_FAIL, 1)

    def test_display_that_cannot_be_reached(self):
        # The library's start fails as with no display at all; loading goes on and
        # the run ends at the screen step, without a crash, saying which server
        # could not be reached (by name, when the name is plain text).
        self.lay_out(0)
        make_sample_bank(self.dir)
        for display in (":987", "no-such-host:0", "garbage", "\x1b[2J:0", ""):
            with self.subTest(display=display):
                env = no_display_env()
                env["DISPLAY"] = display
                result = subprocess.run([PROGRAM, "s"], cwd=self.dir, input=b"\n",
                                        capture_output=True, env=env, timeout=RUN_TIMEOUT)
                self.assert_transcript(result, MEMORY_OK + ROMS_OK + AUDIO_OK + SCREEN_FAIL, 1,
                                       display=display or None)  # an empty one is none

    # ---- on a terminal
    def spawn_on_terminal(self, ignored=()):
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(self.dir)
            for sig in ignored:  # inherited across exec, as nohup does it
                signal.signal(sig, signal.SIG_IGN)
            os.execve(PROGRAM, [PROGRAM], no_display_env())
        self.addCleanup(self.reap, pid, master)
        return pid, master

    @staticmethod
    def reap(pid, master):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.close(master)

    @staticmethod
    def read_until(master, text, timeout=RUN_TIMEOUT):
        data = b""
        deadline = time.monotonic() + timeout
        while text.encode() not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{text!r} not seen; got {data!r}")
            ready, _, _ = select.select([master], [], [], left)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
        return data

    @staticmethod
    def wait_status(pid, timeout=RUN_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return status
            time.sleep(0.02)
        raise AssertionError("program did not end")

    @staticmethod
    def echo_and_canonical(master):
        lflag = termios.tcgetattr(master)[3]
        return bool(lflag & termios.ECHO), bool(lflag & termios.ICANON)

    def test_key_is_read_raw_without_echo_and_the_terminal_restored(self):
        self.lay_out(0)
        pid, master = self.spawn_on_terminal()
        start = self.read_until(master, "Press any key to continue")
        self.assertTrue(start.startswith(b"\033[H\033[2J"), "clears the terminal first")
        time.sleep(0.2)
        self.assertEqual(self.echo_and_canonical(master), (False, False))
        os.write(master, b"q")  # one key, no Enter needed
        rest = self.read_until(master, "opening the game window failed")
        self.assertNotIn(b"q", rest.replace(b"Failure", b""))
        status = self.wait_status(pid)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        self.assertEqual(self.echo_and_canonical(master), (True, True))

    def test_interrupted_key_wait_restores_the_terminal(self):
        # A stop signal ends the wait at once and the program as a stopped game
        # ends: the terminal put back, a line saying so, status 128 + N.
        self.lay_out(0)
        cases = [("ctrl-c", b"\x03", signal.SIGINT), ("ctrl-backslash", b"\x1c", signal.SIGQUIT),
                 ("sigterm", None, signal.SIGTERM), ("sighup", None, signal.SIGHUP)]
        for how, keys, sig in cases:
            with self.subTest(how):
                pid, master = self.spawn_on_terminal()
                self.read_until(master, "Press any key to continue")
                time.sleep(0.2)
                self.assertEqual(self.echo_and_canonical(master), (False, False))
                if keys:
                    os.write(master, keys)
                else:
                    os.kill(pid, sig)
                self.read_until(master, f"the game was stopped by signal {int(sig)}\r\n")
                status = self.wait_status(pid)
                self.assertEqual(os.waitstatus_to_exitcode(status), 128 + sig)
                self.assertEqual(self.echo_and_canonical(master), (True, True))

    def test_a_stop_signal_ends_a_key_wait_on_a_pipe(self):
        self.lay_out(0)
        with subprocess.Popen([PROGRAM], cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=no_display_env()) as waiting:
            try:
                self.read_until(waiting.stdout.fileno(), "Press any key to continue")
                waiting.send_signal(signal.SIGTERM)
                self.assertEqual(waiting.wait(RUN_TIMEOUT), 128 + signal.SIGTERM)  # standard input still open
                self.assertEqual(waiting.stderr.read(), b"the game was stopped by signal 15\n")
                self.assertNotIn(b"Allocating", waiting.stdout.read(), "nothing is loaded after the signal")
            finally:
                waiting.kill()

    def test_a_warning_stands_on_a_line_of_its_own(self):
        # Where standard error goes with standard output (a terminal, or one file
        # for both), the warning opens with a newline of its own, so that it stands
        # between the console's lines; the console's text is the same.
        paths = self.lay_out(0)
        paths[0].write_bytes(b"")
        warning = "invaders/invaders.h: 0 bytes where 2048 are expected; the rest reads as 0"
        pid, master = self.spawn_on_terminal()
        self.read_until(master, "Press any key to continue")
        time.sleep(0.2)
        os.write(master, b"q")
        seen = self.read_until(master, "opening the game window failed").decode()
        self.assertIn(" Loading game Roms...OK\r\n" + warning + "\r\n\r\nFailure: opening the game window failed",
                      seen)
        self.assertEqual(os.waitstatus_to_exitcode(self.wait_status(pid)), 1)

        with tempfile.TemporaryFile() as both:
            status = subprocess.run([PROGRAM], cwd=self.dir, input=b"\n", stdout=both, stderr=subprocess.STDOUT,
                                    env=no_display_env(), timeout=RUN_TIMEOUT).returncode
            both.seek(0)
            text = both.read().decode()
        self.assertEqual(status, 1)
        self.assertEqual(text, BANNER + MEMORY_OK + ROMS_OK + "\n" + warning + "\n" + SCREEN_FAIL + window_reason())

    # ---- descriptors and a console that takes nothing
    def test_closed_standard_descriptors_are_opened_on_dev_null(self):
        # As some launchers start programs: a descriptor closed, nothing the
        # program opens takes its place. Without standard input there is no key to
        # wait for; the run goes on to the screen step either way.
        self.lay_out(0)
        for closed in ((0,), (1,), (2,), (0, 1, 2)):
            with self.subTest(closed=closed):
                result = subprocess.run([PROGRAM], cwd=self.dir, input=None if 0 in closed else b"\n",
                                        capture_output=True, env=no_display_env(), timeout=RUN_TIMEOUT,
                                        preexec_fn=lambda: [os.close(fd) for fd in closed])
                self.assertEqual(result.returncode, 1)
                if 1 not in closed:
                    self.assertEqual(result.stdout.decode(), BANNER + MEMORY_OK + ROMS_OK + SCREEN_FAIL)
                if 2 not in closed:
                    self.assertEqual(result.stderr.decode(), window_reason())

    def test_a_console_that_takes_nothing_does_not_hold_a_stop_signal(self):
        # Standard output, standard error or both a pipe that nobody reads (a
        # terminal stopped with Ctrl-S, a log reader that hangs), full when the
        # program writes to it: a SIGTERM at the banner or while loading ends the
        # program all the same, the lines it cannot write dropped. Loading is held
        # at its second step (standard output full after the first) or at a ROM
        # file's warning (standard error full).
        paths = self.lay_out(0)
        paths[0].write_bytes(b"")
        for moment in ("banner", "loading"):
            for full in (("stdout",), ("stderr",), ("stdout", "stderr")):
                with self.subTest(moment=moment, full=full):
                    self.signal_a_held_console(moment, full)

    def signal_a_held_console(self, moment, full):
        (out_read, out_write), (err_read, err_write) = harness.unread_pipe(), harness.unread_pipe()
        for fd in (out_read, err_read):
            self.addCleanup(os.close, fd)
        if "stderr" in full:
            harness.fill_pipe(err_write)
        if "stdout" in full and moment == "banner":
            harness.fill_pipe(out_write)
        with subprocess.Popen([PROGRAM], cwd=self.dir, stdin=subprocess.PIPE, stdout=out_write, stderr=err_write,
                              env=no_display_env()) as proc:
            try:
                os.close(err_write)
                if moment == "loading":
                    self.read_until(out_read, "Press any key to continue\n")
                    if "stdout" in full:
                        harness.fill_pipe(out_write, leave=len(MEMORY_OK))
                    proc.stdin.write(b"\n")
                    proc.stdin.flush()
                    if "stdout" in full:  # the first step written, the second held
                        self.assertTrue(harness.wait_until(lambda: harness.bytes_held(out_read) == 4096,
                                                           RUN_TIMEOUT, 0.005))
                    else:
                        self.read_until(out_read, ROMS_OK)
                elif "stdout" not in full:
                    self.read_until(out_read, "Press any key to continue\n")
                os.close(out_write)
                self.assertTrue(harness.wait_until(lambda: main_thread_asleep(proc.pid), RUN_TIMEOUT, 0.005))
                signalled = time.monotonic()
                proc.send_signal(signal.SIGTERM)
                status = proc.wait(RUN_TIMEOUT)
                self.assertLess(time.monotonic() - signalled, HELD_CONSOLE_END, "the console held the end")
            finally:
                proc.kill()
        self.assertEqual(status, 128 + signal.SIGTERM)
        if "stderr" not in full:
            self.assertTrue(os.read(err_read, 4096).endswith(b"the game was stopped by signal 15\n"))

    def test_signals_ignored_at_start_stay_ignored_during_the_key_wait(self):
        self.lay_out(0)
        pid, master = self.spawn_on_terminal(ignored=(signal.SIGHUP, signal.SIGINT))
        self.read_until(master, "Press any key to continue")
        time.sleep(0.2)
        os.kill(pid, signal.SIGHUP)
        os.write(master, b"\x03")  # Ctrl-C: SIGINT to the terminal's foreground group
        time.sleep(0.3)
        self.assertEqual(os.waitpid(pid, os.WNOHANG), (0, 0), "an ignored signal ended the program")
        self.assertEqual(self.echo_and_canonical(master), (False, False))
        os.write(master, b"q")
        self.read_until(master, "opening the game window failed")
        self.assertEqual(os.waitstatus_to_exitcode(self.wait_status(pid)), 1)
        self.assertEqual(self.echo_and_canonical(master), (True, True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
