"""The listing of a unittest class's cases that CMake turns into one test each
(cmake/list_cases.py): what it finds in a script, and what it refuses."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

LIST_CASES = Path(__file__).resolve().parents[2] / "cmake" / "list_cases.py"

SCRIPT = textwrap.dedent('''
    import unittest

    raise SystemExit("listing must not run the script")

    class Base(unittest.TestCase):
        def setUp(self):
            pass

        def test_from_the_base(self):
            pass

        def helper_test_not_a_case(self):
            pass

    class Cases(Base):
        def test_first(self):
            def test_nested_is_no_case():
                pass

        async def test_async(self):
            pass

        def test_first(self):
            pass

        def test_last(self):
            pass

    class Empty(unittest.TestCase):
        def setUp(self):
            pass

    class Other(unittest.TestCase):
        def test_elsewhere(self):
            pass
''')


def list_cases(script: Path, name: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(LIST_CASES), str(script), name],
                          capture_output=True, text=True, timeout=30)


def import_script(script: Path):
    """The script as a module. A script that reads a setting of its CMake test at
    import gets a placeholder for it: only its classes are looked at."""
    for _ in range(20):
        spec = importlib.util.spec_from_file_location(script.stem, script)
        module = importlib.util.module_from_spec(spec)
        try:
            spec.loader.exec_module(module)
            return module
        except KeyError as missing:
            os.environ[missing.args[0]] = "/nonexistent"
    raise AssertionError(f"{script} could not be imported")


class ListCases(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.script = Path(self.dir.name) / "cases_test.py"
        self.script.write_text(SCRIPT)

    def tearDown(self):
        self.dir.cleanup()

    def test_a_class_lists_its_own_and_its_bases_cases_once_each_in_order(self):
        run = list_cases(self.script, "Cases")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.split(), ["from_the_base", "first", "async", "last"])

    def test_a_class_lists_only_its_own_line(self):
        run = list_cases(self.script, "Other")
        self.assertEqual(run.stdout.split(), ["elsewhere"])

    def test_a_missing_class_or_one_without_cases_is_an_error(self):
        for name in ("Missing", "Empty"):
            with self.subTest(name=name):
                run = list_cases(self.script, name)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout, "")
                self.assertIn(name, run.stderr)

    def test_the_suites_own_scripts_list_what_unittest_itself_finds(self):
        # The cases CMake makes are the ones unittest would run, class by class,
        # for every script of the suite.
        tests = LIST_CASES.parents[1] / "tests"
        scripts = sorted(p for p in tests.glob("*/*_test.py") if p.resolve() != Path(__file__).resolve())
        self.assertTrue(scripts)
        sys.path[:0] = [str(tests / "e2e"), str(tests / "demo")]
        for script in scripts:
            module = import_script(script)
            for name, value in vars(module).items():
                if not (isinstance(value, type) and issubclass(value, unittest.TestCase)
                        and value.__module__ == script.stem):
                    continue
                expected = [n[len("test_"):] for n in unittest.TestLoader().getTestCaseNames(value)]
                if not expected:
                    continue
                with self.subTest(script=script.name, name=name):
                    run = list_cases(script, name)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(sorted(run.stdout.split()), sorted(expected))


if __name__ == "__main__":
    unittest.main()
