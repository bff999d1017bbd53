#!/usr/bin/env python3
"""Writes the seeds of the sample file and sample archive fuzz targets, all made
here: small sample files of the kinds players' sets hold, and archives of nine.

Usage: make_sound_seeds.py WAV_DIRECTORY ZIP_DIRECTORY

The sample files, every one of them a file the readers accept: PCM WAV of 8,
16, 24 and 32 bits, mono, stereo and three channels, at several rates; 32- and
64-bit float WAV; WAVE_FORMAT_EXTENSIBLE; a LIST chunk before the frames and
chunks after them; and, where sox is installed, the same sound as u-law and
A-law WAV. The archives: the nine files stored and deflated, with other members
beside them, with folders, and with a comment. What the readers refuse is made
by refused_inputs.py.
"""

import io
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
from pathlib import Path


def pcm_frames(frames, channels, width, seed):
    """Runs and steps, so that the deflated archives hold back-references."""
    out = bytearray()
    for k in range(frames * channels):
        v = ((k // 3) * (seed + 1) * 37) % 256
        out += bytes([v]) * width if width > 1 else bytes([v])
    return bytes(out)


def pcm_wav(frames=64, channels=1, width=2, rate=22050, seed=0, data=None):
    """A PCM WAV file; its frames are `data` when given."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(data if data is not None else pcm_frames(frames, channels, width, seed))
    return out.getvalue()


def riff(fmt_chunk, data, extra=b""):
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + extra
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def float_wav(frames=48, channels=1, rate=11025, width=4):
    code = "<f" if width == 4 else "<d"
    data = b"".join(struct.pack(code, ((k % 20) - 10) / 10.0) for k in range(frames * channels))
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * width * channels, width * channels, 8 * width)
    return riff(fmt, data, b"fact" + struct.pack("<II", 4, frames))


def with_other_chunks():
    """A LIST INFO chunk before the frames, with an odd-sized entry and its pad
    byte, and a chunk of our own after them."""
    name = b"ours\x00"
    info = b"INFO" + b"INAM" + struct.pack("<I", len(name)) + name + b"\x00"
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    data = pcm_frames(33, 1, 1, 6)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"LIST" + struct.pack("<I", len(info)) + info
            + b"data" + struct.pack("<I", len(data)) + data + b"\x00" + b"zzzz" + struct.pack("<I", 2) + b"hi")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extensible_wav(frames=40, channels=2, rate=44100):
    guid_pcm = bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * 2 * channels, 2 * channels, 16,
                      22, 16, 3) + guid_pcm
    return riff(fmt, pcm_frames(frames, channels, 2, 5))


def sample_files():
    files = {}
    for width in (1, 2, 3, 4):
        for channels in (1, 2):
            files[f"pcm{8 * width}-{channels}ch.wav"] = pcm_wav(channels=channels, width=width,
                                                               seed=width + channels)
    files["pcm16-3ch.wav"] = pcm_wav(channels=3, seed=9)
    files["pcm8-8000Hz.wav"] = pcm_wav(width=1, rate=8000, seed=2)
    files["pcm16-48000Hz.wav"] = pcm_wav(rate=48000, seed=3)
    files["one-frame.wav"] = pcm_wav(frames=1)
    files["float32.wav"] = float_wav()
    files["float64.wav"] = float_wav(width=8)
    files["extensible.wav"] = extensible_wav()
    files["other-chunks.wav"] = with_other_chunks()
    sox = shutil.which("sox")
    if sox:
        with tempfile.TemporaryDirectory() as scratch:
            source = Path(scratch) / "source.wav"
            source.write_bytes(pcm_wav(frames=256, seed=4))
            for name, args in (("ulaw.wav", ["-e", "u-law"]), ("alaw.wav", ["-e", "a-law"])):
                target = Path(scratch) / name
                subprocess.run([sox, str(source), *args, str(target)], check=True,
                               capture_output=True)
                files[name] = target.read_bytes()
    return files


def nine(seed=0):
    kinds = [(1, 1), (1, 2), (2, 1), (2, 2)]  # channels, bytes per sample
    return [pcm_wav(frames=20 + 3 * k, channels=kinds[k % 4][0], width=kinds[k % 4][1],
                    seed=seed + k) for k in range(9)]


def archive(path, members, compression, comment=b""):
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)
        z.comment = comment


def main():
    wav_dir, zip_dir = Path(sys.argv[1]), Path(sys.argv[2])
    wav_dir.mkdir(parents=True, exist_ok=True)
    zip_dir.mkdir(parents=True, exist_ok=True)
    for name, data in sample_files().items():
        (wav_dir / name).write_bytes(data)

    files = [(f"{k}.wav", data) for k, data in enumerate(nine())]
    archive(zip_dir / "stored.zip", files, zipfile.ZIP_STORED)
    archive(zip_dir / "deflated.zip", files, zipfile.ZIP_DEFLATED)
    archive(zip_dir / "with-others.zip",
            [("readme.txt", b"our own sounds\n"), *files[::-1], ("9.wav", files[0][1])],
            zipfile.ZIP_DEFLATED)
    archive(zip_dir / "with-folders.zip",
            [("extra/", b""), ("extra/0.wav", files[1][1]), *files], zipfile.ZIP_DEFLATED,
            comment=b"a set of our own")


if __name__ == "__main__":
    main()
