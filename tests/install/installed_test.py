"""The installed Vexmoor, used as a player would after `make install` or after
installing the Debian package: the programs run from PATH, the demo launcher under
a private Xvfb (tests/e2e/harness.py), the manual page formatted by groff, the
desktop entry checked by desktop-file-validate, and the package read back with
dpkg-deb.

stage.py lays out $SCRATCH first: prefix/ (a scratch prefix), stage/ (a DESTDIR
install) and package/ (the .deb). Run one test:
    python3 installed_test.py Installed.test_manual_page
"""

import configparser
import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import demo_screen as screen
import harness

BUILD = Path(os.environ["BUILD_DIR"])
SOURCE = Path(os.environ["SOURCE_DIR"])
SCRATCH = Path(os.environ["SCRATCH"])
PREFIX = SCRATCH / "prefix"

SET_NAME, SET_FILES = harness.ROM_SETS[0]
DEMO = "share/vexmoor/demo"
# What an install holds besides the icons, and where each file comes from.
FILES = {
    "bin/vexmoor": BUILD / "vexmoor",
    "bin/vexmoor-demo": None,
    **{f"{DEMO}/{SET_NAME}/{SET_NAME}.{suffix}": BUILD / "demo" / SET_NAME / f"{SET_NAME}.{suffix}"
       for suffix, _, _ in SET_FILES},
    f"{DEMO}/vexmoor.dat": BUILD / "demo" / "vexmoor.dat",
    "share/doc/vexmoor/readme.txt": SOURCE / "readme.txt",
    "share/doc/vexmoor/README.md": SOURCE / "README.md",
    "share/doc/vexmoor/LICENSE": SOURCE / "LICENSE",
    "share/man/man6/vexmoor.6": None,
    "share/applications/vexmoor.desktop": SOURCE / "packaging" / "vexmoor.desktop",
}
ICON = re.compile(r"share/icons/hicolor/(\d+)x(\d+)/apps/vexmoor\.png")
BANNER = re.compile(r"Vexmoor Emulator v(\S+)\. \n")
ROM_FAILURE = "Allocating memory...OK\n Loading game Roms...Failure: loading ROM failed\n"


def files_under(root: Path) -> set[str]:
    return {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}


def run(args, **kw) -> subprocess.CompletedProcess:
    return subprocess.run([str(a) for a in args], capture_output=True, text=True,
                          timeout=kw.pop("timeout", 30), **kw)


def player_env(prefix: Path, **extra) -> dict:
    """The environment of a player who has prefix/bin on PATH and no X display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["PATH"] = f"{prefix / 'bin'}:/usr/bin:/bin"
    env.update(extra)
    return env


def start_without_rom_set(prefix: Path, case: unittest.TestCase) -> str:
    """Runs `vexmoor` from PATH in an empty directory; returns what it printed."""
    with tempfile.TemporaryDirectory() as empty:
        done = run(["vexmoor"], cwd=empty, env=player_env(prefix), input="\n")
    case.assertEqual(done.returncode, 1, done.stdout)
    case.assertTrue(done.stdout.endswith(ROM_FAILURE), done.stdout)
    case.assertEqual(done.stderr, "invaders/invaders.h: no such file\n", "the file named, and nothing else")
    return done.stdout


def formatted_manual(path: Path) -> str:
    """The manual page as plain text, lines joined, as `man` would show it. The
    lines are made long enough that no path is broken at a hyphen of its own
    (a checkout's directory may have one)."""
    text = run(["groff", "-man", "-rLL=2000n", "-Tutf8", "-P-cbou", path]).stdout
    return re.sub(r"\s+", " ", text)


def assert_named_paths_exist(case, text: str, root: Path, prefix: str):
    """Every path below `prefix` that `text` names exists in the tree at `root`."""
    named = re.findall(re.escape(prefix) + r"/[^\s,;)]*", text)
    case.assertTrue(named, f"no path below {prefix} named")
    for path in named:
        case.assertTrue((root / path.lstrip("/")).exists(), path)


def package_of(path: str) -> str:
    """The Debian package that holds the file at `path`. With /lib a link to
    /usr/lib, dpkg may know the file by either name, or by its target's."""
    real = os.path.realpath(path)
    names = [path, real]
    for name in (path, real):
        names.append(name[len("/usr"):] if name.startswith("/usr/") else "/usr" + name)
    for name in names:
        found = run(["dpkg", "-S", name])
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    raise AssertionError(f"no package holds {path}")


def png_size(path: Path) -> tuple[int, int]:
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", data[16:24])


class Installed(unittest.TestCase):
    def test_files_under_the_prefix(self):
        found = files_under(PREFIX)
        icons = {f for f in found if ICON.fullmatch(f)}
        self.assertEqual(found - icons, set(FILES))
        self.assertIn("share/icons/hicolor/48x48/apps/vexmoor.png", icons)
        for name, origin in FILES.items():
            if origin is not None:
                self.assertEqual((PREFIX / name).read_bytes(), origin.read_bytes(), name)
        for name in found:
            mode = (PREFIX / name).stat().st_mode
            self.assertEqual(bool(mode & stat.S_IXUSR), name.startswith("bin/"), name)
        # DESTDIR puts the same tree under it, and nothing anywhere else.
        self.assertEqual(files_under(SCRATCH / "stage"), {f"usr/local/{f}" for f in found})

    def test_program_from_path_reports_a_missing_rom_set(self):
        out = start_without_rom_set(PREFIX, self)
        self.assertRegex(out, r"^(\033\[H\033\[2J)?" + BANNER.pattern)
        self.assertIn("Press any key to continue\n", out)

    def test_demo_launcher_shows_the_demo(self):
        with tempfile.TemporaryDirectory() as tmp:
            home, elsewhere = Path(tmp) / "home", Path(tmp) / "elsewhere"
            home.mkdir()
            elsewhere.mkdir()
            # Sound is on in the demo; it goes nowhere, at its own pace (SDL's output
            # that needs no device).
            env = player_env(PREFIX, HOME=str(home), SDL_AUDIODRIVER="dummy")
            # Through PATH, as a player types it, from some other directory.
            with harness.Session("/bin/sh", ["-c", "exec vexmoor-demo"], cwd=elsewhere,
                                 env=env) as game:
                # The window is the picture at a whole scale that fits the screen.
                window = game.window_frame()
                root = harness._x_tool(game.xserver.display, "xdotool", "getdisplaygeometry")
                screen_w, screen_h = (int(v) for v in root.stdout.split())
                scale = window.height // harness.PICTURE_HEIGHT
                self.assertGreaterEqual(scale, 1)
                self.assertEqual((window.width, window.height),
                                 (harness.PICTURE_WIDTH * scale, harness.PICTURE_HEIGHT * scale))
                self.assertLessEqual(window.width, screen_w)
                self.assertLessEqual(window.height, screen_h)

                frame = harness.wait_until(
                    lambda: (lambda f: f if screen.title_shown(f) else None)(game.screenshot()),
                    10, interval=0.1)
                self.assertTrue(frame, "the demo's title never showed")
                self.assertEqual(screen.band_faults(frame), [])
                self.assertEqual(screen.bands_lit(frame),
                                 {"top": True, "red": True, "middle": True, "bottom": True})
                game.press("Escape")
                self.assertEqual(game.wait_exit(15), 0)
                out = game.stdout()
                self.assertIn("\n Loading Audio Data...OK", out)
                self.assertTrue(out.endswith(harness.FAREWELL), out[-200:])
                self.assertEqual(game.stderr(), "")

    def launcher_tree(self, root: Path, with_demo: bool = True) -> Path:
        """The installed launcher in a tree of its own, beside a stand-in for the
        program that records where it was started and with which arguments."""
        (root / "bin").mkdir(parents=True)
        shutil.copy2(PREFIX / "bin" / "vexmoor-demo", root / "bin")
        fake = root / "bin" / "vexmoor"
        fake.write_text('#!/bin/sh\n{ pwd -P; printf "%s\\n" "$@"; } > "$RECORD"\n')
        fake.chmod(0o755)
        if with_demo:
            (root / DEMO).mkdir(parents=True)
        return root

    def test_launcher_runs_the_program_in_the_demo_directory(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp).resolve()
            tree = self.launcher_tree(tmp / "usr")
            (tmp / "links").mkdir()
            (tmp / "links" / "play").symlink_to(tree / "bin" / "vexmoor-demo")
            record = tmp / "record"
            cases = [  # how it is started, from where, with which arguments
                ([tree / "bin" / "vexmoor-demo"], tmp, []),
                (["vexmoor-demo"], tmp, ["two words", "", "-x"]),
                (["./vexmoor-demo"], tree / "bin", ["3"]),
                ([tmp / "links" / "play"], tmp / "links", ["s"]),
            ]
            for command, cwd, args in cases:
                with self.subTest(command=command, args=args):
                    record.unlink(missing_ok=True)
                    done = run([*command, *args], cwd=cwd, env=player_env(tree, RECORD=str(record)))
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    lines = record.read_text().split("\n")
                    self.assertEqual(lines, [str(tree / DEMO), "0", "s", *args, ""])

    def test_launcher_without_the_demo(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = self.launcher_tree(Path(tmp) / "usr", with_demo=False)
            record = Path(tmp) / "record"
            done = run(["vexmoor-demo"], cwd=tmp, env=player_env(tree, RECORD=str(record)))
            self.assertEqual(done.returncode, 1)
            self.assertIn("vexmoor-demo: the demo is not installed in", done.stderr)
            self.assertFalse(record.exists(), "the program was started anyway")

    def test_manual_page(self):
        page = PREFIX / "share/man/man6/vexmoor.6"
        checked = run(["groff", "-man", "-ww", "-z", page])
        self.assertEqual((checked.returncode, checked.stdout, checked.stderr), (0, "", ""))
        text = formatted_manual(page)
        names = [f"{name}/" for name, _ in harness.ROM_SETS]
        names += [f"{name}.{suffix}" for name, files in harness.ROM_SETS for suffix, _, _ in files]
        self.assertEqual([n for n in names if n not in text], [], "missing from the ROM set table")
        # The manual and both guides describe every option.
        options = re.findall(r"^  (--[a-z-]+)", run([PREFIX / "bin/vexmoor", "--help"]).stdout, re.M)
        self.assertLessEqual({"--help", "--version", "--dips"}, set(options))
        for name, guide in (("manual", text), ("readme.txt", (PREFIX / "share/doc/vexmoor/readme.txt").read_text()),
                            ("README.md", (PREFIX / "share/doc/vexmoor/README.md").read_text())):
            self.assertEqual([o for o in options if o not in guide], [], f"missing from the {name}")
        # The demo and the guide it names are where this install put them.
        assert_named_paths_exist(self, text, Path("/"), str(PREFIX))

    def test_desktop_entry_and_icons(self):
        entry_path = PREFIX / "share/applications/vexmoor.desktop"
        checked = run(["desktop-file-validate", entry_path])
        self.assertEqual((checked.returncode, checked.stdout, checked.stderr), (0, "", ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        desktop = entry["Desktop Entry"]
        program = desktop["Exec"].split()[0]
        self.assertTrue(os.access(PREFIX / "bin" / program, os.X_OK), program)
        self.assertEqual(desktop["Terminal"], "true")  # the banner waits for a key there
        # The class of the game window (its WM_CLASS, read with xprop in the desktop
        # tests), so that a desktop shows the entry's icon for the window.
        self.assertEqual(desktop["StartupWMClass"], "Vexmoor")
        icons = [f for f in files_under(PREFIX) if ICON.fullmatch(f)]
        self.assertTrue(icons)
        for icon in icons:
            self.assertEqual(Path(icon).stem, desktop["Icon"])
            width, height = (int(v) for v in ICON.fullmatch(icon).groups())
            self.assertEqual(png_size(PREFIX / icon), (width, height), icon)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = sorted((SCRATCH / "package").glob("*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        info = run(["dpkg-deb", "--field", cls.deb]).stdout
        cls.fields = {}
        for line in info.splitlines():
            if line[:1].isspace():
                cls.fields[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                cls.fields[key] = value.strip()

    def test_control_fields(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        version = BANNER.search(start_without_rom_set(PREFIX, self)).group(1)
        self.assertEqual(self.deb.name, f"vexmoor_{version}_{arch}.deb")
        self.assertEqual(self.fields["Package"], "vexmoor")
        self.assertEqual(self.fields["Version"], version)
        self.assertEqual(run([PREFIX / "bin/vexmoor", "--version"]).stdout, f"vexmoor {version}\n")
        # The guide is plain text, written by hand: its title must follow.
        guide = (PREFIX / "share/doc/vexmoor/readme.txt").read_text()
        self.assertTrue(guide.startswith(f"Vexmoor Emulator v{version} "), guide[:40])
        self.assertEqual(self.fields["Architecture"], arch)
        self.assertEqual(self.fields["Section"], "games")
        summary, *long_lines = self.fields["Description"].split("\n")
        self.assertTrue(summary.strip())
        self.assertGreaterEqual(len(long_lines), 2)
        self.assertTrue(all(line.startswith(" ") for line in long_lines))
        # Every library the program links comes from a package it depends on.
        depends = {d.split()[0] for d in self.fields["Depends"].split(",")}
        program = PREFIX / "bin/vexmoor"
        needed = re.findall(r"\(NEEDED\).*\[(.+)\]", run(["readelf", "-d", program]).stdout)
        where = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", program]).stdout, re.M))
        self.assertIn("liballeg.so.4.4", needed)
        for library in needed:
            self.assertIn(package_of(where[library]), depends, library)

    def test_files(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines()
        modes = {line.split()[-1]: line.split()[0] for line in listing}
        found = {p[len("./usr/"):]: m for p, m in modes.items() if not m.startswith("d")}
        self.assertEqual(set(found), files_under(PREFIX))
        self.assertTrue(all(p.startswith("./usr/") for p in modes if p != "./"), list(modes))
        for name, mode in found.items():
            self.assertEqual(mode, "-rwxr-xr-x" if name.startswith("bin/") else "-rw-r--r--", name)
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            run(["dpkg-deb", "--extract", self.deb, root])
            # The packed (stripped) program runs, and the manual names /usr and
            # fits a terminal without warnings.
            start_without_rom_set(root / "usr", self)
            page = root / "usr/share/man/man6/vexmoor.6"
            checked = run(["groff", "-man", "-ww", "-z", "-Tutf8", page])
            self.assertEqual((checked.returncode, checked.stdout, checked.stderr), (0, "", ""))
            text = formatted_manual(page)
            self.assertIn("/usr/share/vexmoor/demo/", text)
            assert_named_paths_exist(self, text, root, "/usr/share")


if __name__ == "__main__":
    unittest.main(verbosity=2)
