"""The demo's build outputs: the sample bank is the same byte for byte when it is
made again elsewhere, and the ROM image is cut into set 0's files or refused when
it does not fit.

Environment: SAMPLE_GEN, DAT_TOOL, DAT_FLAGS (space-separated), DEMO_DATAFILE,
ROM_SPLIT, DEMO_SET_DIR, DEMO_IMAGE.
"""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

SAMPLE_NAMES = ["00_saucer", "01_shot", "02_player_hit", "03_alien_hit", "04_march_1",
                "05_march_2", "06_march_3", "07_march_4", "08_saucer_hit"]


def pack_bank(workdir: Path) -> bytes:
    """Synthesizes and packs the nine samples in `workdir`, as the build does."""
    samples = workdir / "samples"
    samples.mkdir()
    subprocess.run([os.environ["SAMPLE_GEN"], str(samples)], check=True, timeout=60)
    dat = workdir / "vexmoor.dat"
    wavs = [str(samples / f"{n}.wav") for n in SAMPLE_NAMES]
    subprocess.run([os.environ["DAT_TOOL"], str(dat), *os.environ["DAT_FLAGS"].split(), "-a", *wavs],
                   check=True, cwd=samples, stdout=subprocess.DEVNULL, timeout=60)
    return dat.read_bytes()


class SampleBank(unittest.TestCase):
    def test_made_again_in_other_places_it_is_the_same_bytes(self):
        built = Path(os.environ["DEMO_DATAFILE"]).read_bytes()
        with tempfile.TemporaryDirectory(prefix="bank-a-") as a, \
             tempfile.TemporaryDirectory(prefix="another-bank-b-") as b:
            first = pack_bank(Path(a))
            second = pack_bank(Path(b))
        self.assertEqual(first, second)
        self.assertEqual(first, built)


class RomSet(unittest.TestCase):
    def split(self, image: bytes, workdir: Path):
        src = workdir / "image.bin"
        src.write_bytes(image)
        out = workdir / "invaders"
        out.mkdir()
        result = subprocess.run([os.environ["ROM_SPLIT"], str(src), str(out)],
                                capture_output=True, text=True, timeout=30)
        return result, out

    def test_the_built_set_is_the_image_in_four_files(self):
        image = Path(os.environ["DEMO_IMAGE"]).read_bytes()
        set_dir = Path(os.environ["DEMO_SET_DIR"])
        files = [set_dir / f"invaders.{s}" for s in "hgfe"]
        self.assertEqual([f.stat().st_size for f in files], [0x800] * 4)
        joined = b"".join(f.read_bytes() for f in files)
        self.assertEqual(joined, image + bytes(0x2000 - len(image)))
        # The restart entries the board's interrupts go to are in place.
        self.assertEqual(joined[0x08], 0xC3)  # JP
        self.assertEqual(joined[0x10], 0xC3)

    def test_an_image_that_fits_exactly_is_cut_whole(self):
        image = bytes((k * 7 + 3) & 0xFF for k in range(0x2000))
        with tempfile.TemporaryDirectory() as d:
            result, out = self.split(image, Path(d))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(b"".join((out / f"invaders.{s}").read_bytes() for s in "hgfe"), image)

    def test_an_image_one_byte_too_large_is_refused_and_nothing_written(self):
        with tempfile.TemporaryDirectory() as d:
            result, out = self.split(bytes(0x2001), Path(d))
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("8 KiB", result.stderr)
            self.assertEqual(list(out.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
