#!/usr/bin/env python3
"""Writes good state files into a directory: the state file fuzz target's seed
corpus, and the files the regular tests replay. They are written here from the
format's description, not by the program, so the replay also checks that the
program reads what the format says.

Usage: make_state_seeds.py DIRECTORY

A state file: magic "VXST", u16 version 1, u16 game, u32 ROM CRC-32, u32 payload
length, the payload, u32 CRC-32 of everything before it; little-endian. The
payload: twelve u16 register pairs (AF BC DE HL IX IY PC SP AF' BC' DE' HL'),
IFF and I, i32 instruction countdown, shift amount, shift high, shift low, port 3
and port 5 edge memories, vector toggle, then the 8192 bytes of RAM.
"""

import random
import struct
import sys
import zlib
from pathlib import Path

RAM = 0x2000
IFF1, IM1, IM2, IFF2, HALTED = 0x01, 0x02, 0x04, 0x40, 0x80


def state_file(game=0, rom_crc=0, pairs=(0,) * 12, iff=0, i=0, countdown=10000, shift=(0, 0, 0),
               ports=(0, 0), toggle=0, ram=bytes(RAM)):
    payload = struct.pack("<12H2Bi6B", *pairs, iff, i, countdown, *shift, *ports, toggle) + ram
    head = struct.pack("<4sHHII", b"VXST", 1, game, rom_crc, len(payload)) + payload
    return head + struct.pack("<I", zlib.crc32(head))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(15)
    busy = bytes(rng.randrange(256) for _ in range(RAM))
    seeds = {
        "power-on": state_file(),
        "playing": state_file(game=0, rom_crc=0x1B2C3D4E,
                              pairs=[rng.randrange(0x10000) for _ in range(12)], iff=IFF1 | IFF2,
                              countdown=4321, shift=(3, 0xAB, 0xCD), ports=(0x01, 0x12), toggle=77,
                              ram=busy),
        "halted": state_file(game=1, iff=IFF1 | HALTED, countdown=0, ram=busy[::-1]),
        "mode-1": state_file(game=2, iff=IM1 | IFF1, i=0x20, countdown=1),
        "mode-2": state_file(game=3, iff=IM2 | IFF2, i=0xFF, countdown=9999),
        "last-set": state_file(game=4, rom_crc=0xFFFFFFFF, shift=(255, 255, 255),
                               ports=(255, 255), toggle=255, ram=bytes([0xFF]) * RAM),
    }
    for name, data in seeds.items():
        (out / f"{name}.state").write_bytes(data)


if __name__ == "__main__":
    main()
