#!/usr/bin/env python3
"""Writes good replay files into a directory: the replay file fuzz target's seed
corpus, and the files the regular tests replay. They are written here from the
format's description, not by the program, so the replay also checks that the
program reads what the format says.

Usage: make_replay_seeds.py DIRECTORY

A replay file, little-endian:
  header: magic "VXRP", u16 version 1, u8 game, u8 DIP byte, u8 sound (0 or 1),
    u16 frames between checkpoints, u8 ROM files and for each u16 length and u32
    CRC-32, u8 kept high score's length (0: none) and its bytes, u64 power-on
    hash, u32 CRC-32 of the header before it;
  segments: u8 'S', u32 first frame, u16 frames, u64 start count, u32 journal
    bytes unpacked, u32 packed, the zlib stream, u64 hash at its last frame's
    end, u32 CRC-32 of the segment before it;
  end: u8 'E', u32 frames, u64 final hash (the last checkpoint's, or the power-on
    hash), u32 CRC-32 of the whole file before it.
A journal entry is the shortest LEB128 of (instructions since the entry before)
<< 2 | kind (0 tick, 1 port 1, 2 port 2); a port's entry is followed by its new
value. Two ticks a frame; a segment ends with its last frame's second tick.
"""

import random
import struct
import sys
import zlib
from pathlib import Path


def leb128(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def header(game=0, dips=0, sound=1, interval=300, roms=((0x800, 1),) * 4, kept=None, power_on=0):
    h = b"VXRP" + struct.pack("<HBBBH", 1, game, dips, sound, interval)
    h += bytes([len(roms)]) + b"".join(struct.pack("<HI", n, c) for n, c in roms)
    h += bytes([len(kept)]) + bytes(kept) if kept else b"\0"
    h += struct.pack("<Q", power_on)
    return h + struct.pack("<I", zlib.crc32(h))


def segment(first_frame, frames, start, events, digest):
    """events: (count, kind, value) with kind 0 tick, 1 or 2 a port."""
    raw = bytearray()
    at = start
    for count, kind, value in events:
        raw += leb128((count - at) << 2 | kind)
        if kind:
            raw.append(value)
        at = count
    packed = zlib.compress(bytes(raw), 9)
    s = b"S" + struct.pack("<IHQII", first_frame, frames, start, len(raw), len(packed)) + packed
    s += struct.pack("<Q", digest)
    return s + struct.pack("<I", zlib.crc32(s))


def replay(rng, frames, interval, ports=True, **head):
    """A replay of `frames` frames, ticks a few thousand instructions apart."""
    power_on = rng.randrange(1 << 64)
    body = b""
    count = 0
    values = [None, None]
    digest = power_on
    for first in range(0, frames, interval):
        n = min(interval, frames - first)
        start = count
        events = []
        for _ in range(2 * n):
            if ports:
                for port in (1, 2):
                    if rng.random() < 0.3:
                        value = rng.randrange(256)
                        if value != values[port - 1]:
                            count += rng.randrange(100)
                            events.append((count, port, value))
                            values[port - 1] = value
            count += rng.randrange(1, 20000)
            events.append((count, 0, 0))
        digest = rng.randrange(1 << 64)
        body += segment(first, n, start, events, digest)
    data = header(interval=interval, power_on=power_on, **head) + body
    data += b"E" + struct.pack("<IQ", frames, digest)
    return data + struct.pack("<I", zlib.crc32(data))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(33)
    cosmicmo = tuple((0x400, rng.randrange(1 << 32)) for _ in range(7))
    seeds = {
        "no-frame": replay(rng, 0, 300),
        "one-frame": replay(rng, 1, 300, kept=[0x50, 0x12]),
        "whole-segments": replay(rng, 12, 4, dips=0x8B),
        "short-last-segment": replay(rng, 10, 4, sound=0),
        "ticks-only": replay(rng, 7, 3, ports=False, game=2),
        "seven-files": replay(rng, 5, 2, game=4, roms=cosmicmo, kept=list(range(16))),
        "one-frame-a-segment": replay(rng, 6, 1, game=1),
    }
    for name, data in seeds.items():
        (out / f"{name}.vxr").write_bytes(data)


if __name__ == "__main__":
    main()
