"""The program built alone, as a packager builds it: configured with CTest's
BUILD_TESTING=OFF in a scratch directory, with GoogleTest and Google Benchmark
made unfindable, it builds, runs and installs without the test libraries, the
demo's tools (sdcc, Allegro's dat) or the demo itself."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ["SOURCE_DIR"])
CMAKE = os.environ.get("CMAKE", "cmake")
VERSION = os.environ["VEXMOOR_VERSION"]


def run(*command: str, cwd: Path | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=1200)


class BuildAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="vexmoor-alone-"))
        cls.build = cls.scratch / "build"
        cls.configured = run(CMAKE, "-S", str(SOURCE), "-B", str(cls.build), "-DBUILD_TESTING=OFF",
                             "-DCMAKE_BUILD_TYPE=Release", "-DVEXMOOR_LTO=OFF",
                             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                             "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON")
        cls.built = run(CMAKE, "--build", str(cls.build), "-j", "2") if cls.configured.returncode == 0 else None

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.configured.returncode, 0, self.configured.stdout + self.configured.stderr)
        self.assertEqual(self.built.returncode, 0, self.built.stdout[-4000:] + self.built.stderr[-4000:])

    def test_it_asks_for_none_of_the_test_or_demo_tools(self):
        cache = (self.build / "CMakeCache.txt").read_text()
        for name in ("SDCC:", "DAT_TOOL:", "GTest_DIR:", "benchmark_DIR:", "VALGRIND:"):
            with self.subTest(name=name):
                self.assertNotIn("\n" + name, cache)
        self.assertFalse((self.build / "demo").exists())
        self.assertFalse((self.build / "CTestTestfile.cmake").exists())

    def test_the_program_runs(self):
        version = run(str(self.build / "vexmoor"), "--version")
        self.assertEqual((version.returncode, version.stdout), (0, f"vexmoor {VERSION}\n"))
        usage = run(str(self.build / "vexmoor"), "--help")
        self.assertEqual(usage.returncode, 0)
        self.assertIn("--ships", usage.stdout)

    def test_it_installs_the_program_and_its_guides_without_the_demo(self):
        prefix = self.scratch / "prefix"
        installed = run(CMAKE, "--install", str(self.build), "--prefix", str(prefix))
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertTrue(os.access(prefix / "bin" / "vexmoor", os.X_OK))
        self.assertTrue((prefix / "share" / "doc" / "vexmoor" / "readme.txt").is_file())
        self.assertTrue((prefix / "share" / "man" / "man6" / "vexmoor.6").is_file())
        self.assertFalse((prefix / "bin" / "vexmoor-demo").exists())
        self.assertFalse((prefix / "share" / "vexmoor").exists())


if __name__ == "__main__":
    unittest.main()
