#!/usr/bin/env python3
"""Writes sample banks made with the library's dat tool into a directory: the
fuzz target's seed corpus, and good banks for the tests.

Usage: make_seeds.py DIRECTORY [DAT_TOOL [BANK...]]

Each bank leads with nine small samples (8 and 16 bits, mono and stereo); they
are written at the three compressions (-c0 plain, -c1 each object compressed,
-c2 the whole file compressed), with the properties dat gives every object and
one of our own, with nested datafiles after the samples, with a tenth sample,
and with every property stripped. Each further BANK given (such as the demo's)
is copied in as it is and saved again by dat at each compression.
"""

import shutil
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

FORMATS = [(1, 1), (1, 2), (2, 1), (2, 2)]  # channels, bytes per sample


def write_wav(path, index, frames):
    channels, width = FORMATS[index % len(FORMATS)]
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(11025 if index % 2 else 22050)
        # Runs and steps, so that the compressed banks hold back-references.
        w.writeframes(bytes((k // 3 * (index + 1)) % 256 for k in range(frames * channels * width)))


def dat(tool, work, *args):
    subprocess.run([tool, *args], cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    out = Path(sys.argv[1])
    tool = sys.argv[2] if len(sys.argv) > 2 else "dat"
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        samples = []
        for k in range(10):
            name = f"s{k}.wav"
            write_wav(work / name, k, 16 + 5 * k)
            samples.append(name)
        # dat keeps objects sorted by name: zz_ comes after the samples.
        nested = work / "zz_nested"
        (nested / "deeper").mkdir(parents=True)
        (nested / "data.bin").write_bytes(bytes(range(40)) * 3)
        shutil.copy(work / "s0.wav", nested / "deeper" / "inner.wav")
        (nested / "deeper" / "more.bin").write_bytes(b"\x00" * 64)

        def bank(name, option, files, extra=(), ours=True):
            target = work / name
            target.unlink(missing_ok=True)
            dat(tool, work, *option, "-a", "-t", "SAMP", name, *files)
            if ours:
                dat(tool, work, *option, name, "S1_WAV", "VXNT=a property of ours")
            for step in extra:
                dat(tool, work, *option, name, *step)
            shutil.copy(target, out / name)

        for c in ("-c0", "-c1", "-c2"):
            bank(f"nine{c}.dat", [c], samples[:9])
            bank(f"nested{c}.dat", [c], samples[:9], [["-a", "-r", "zz_nested"]])
            bank(f"ten{c}.dat", [c], samples)
        bank("stripped.dat", ["-c1", "-s2"], samples[:9], ours=False)

        for given in map(Path, sys.argv[3:]):
            shutil.copy(given, out / given.name)
            for c in ("-c0", "-c1", "-c2"):
                copy = work / f"{given.stem}{c}.dat"
                shutil.copy(given, copy)
                dat(tool, work, c, "-w", copy.name)
                shutil.copy(copy, out / copy.name)


if __name__ == "__main__":
    main()
