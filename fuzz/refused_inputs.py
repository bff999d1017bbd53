#!/usr/bin/env python3
"""The kinds of input the sample readers must refuse, each built from its
description: hangs, floods and costs found in the readers, formats that are no
WAV file under a WAV file's name, archives and banks past the caps.

Usage:
  refused_inputs.py seeds WAV_DIRECTORY ZIP_DIRECTORY BANK_DIRECTORY
      the smallest input of each kind, as the fuzz targets take it (one sample
      file, one archive, one bank), named for its kind;
  refused_inputs.py layouts DIRECTORY
      each kind at full size, laid out as a player lays out a set, one
      directory a kind: nine such files in samples/invaders/, the archive as
      samples/invaders.zip, or the bank as vexmoor.dat.

Importable: KINDS, and lay_out(kind, directory, full).
"""

import struct
import sys
import zlib
from pathlib import Path
from typing import Callable, NamedTuple, Optional

from make_sound_seeds import pcm_wav as seed_wav


# ---- sample files

def le32(v):
    return struct.pack("<I", v)


def pcm_wav(frames=40):
    """A small 8-bit mono PCM file at 11025 Hz."""
    return seed_wav(width=1, rate=11025, data=bytes((k * 7) % 256 for k in range(frames)))


def fmt_and_data(frames=16):
    """The fmt and data chunks of a small 8-bit mono PCM file."""
    return pcm_wav(frames)[12:]


def riff(body, form=b"RIFF", pack="<I"):
    return form + struct.pack(pack, 4 + len(body)) + b"WAVE" + body


def list_past_parent(before_fmt=False, form=b"RIFF"):
    """A LIST chunk whose one sub-chunk states 0xFFFFFFF7 bytes: 40 bytes in all,
    or the same in front of a whole fmt and data."""
    pack = "<I" if form == b"RIFF" else ">I"
    sub = b"zzzz" + struct.pack(pack, 0xFFFFFFF7) + b"abcdefgh"
    body = b"LIST" + struct.pack(pack, 4 + len(sub)) + b"INFO" + sub
    if before_fmt:
        body += fmt_and_data() if form == b"RIFF" else b""
    return riff(body, form, pack)


def data_past_the_end():
    """221 bytes whose data chunk states more than the file holds."""
    whole = pcm_wav(frames=177)
    assert len(whole) == 221
    return whole[:40] + le32(2000) + whole[44:]


def rf64(stated_data, cut=None):
    """An RF64 file: sizes in a ds64 chunk, 64-bit."""
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    data = bytes(64)
    ds64 = struct.pack("<QQQI", 36 + 28 + 8 + stated_data, stated_data, stated_data // 2, 0)
    body = (b"WAVE" + b"ds64" + le32(len(ds64)) + ds64 + b"fmt " + le32(16) + fmt +
            b"data" + le32(0xFFFFFFFF) + data)
    whole = b"RF64" + le32(0xFFFFFFFF) + body
    return whole[:cut] if cut else whole


def w64_guid(text, tail):
    return struct.pack("<IHH", *text) + bytes.fromhex(tail)


W64_RIFF = w64_guid((0x66666972, 0x912E, 0x11CF), "a5d628db04c10000")
W64_WAVE = w64_guid((0x65766177, 0xACF3, 0x11D3), "8cd100c04f8edb8a")
W64_FMT = w64_guid((0x20746D66, 0xACF3, 0x11D3), "8cd100c04f8edb8a")
W64_DATA = w64_guid((0x61746164, 0xACF3, 0x11D3), "8cd100c04f8edb8a")


def w64_huge():
    """Wave64 of 2 KB whose data chunk states 2^62 bytes."""
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    data = bytes(2048 - 16 - 8 - 16 - 16 - 8 - 16 - 24 - 8)
    body = (W64_WAVE + W64_FMT + struct.pack("<Q", 24 + len(fmt)) + fmt +
            W64_DATA + struct.pack("<Q", 24 + (1 << 62)) + data)
    return W64_RIFF + struct.pack("<Q", 24 + len(body)) + body


def au_cut():
    """Sun AU stating 1000 bytes of 16-bit frames and holding 100."""
    return b".snd" + struct.pack(">IIIII", 24, 1000, 3, 8000, 1) + bytes(100)


def caf_cut():
    """Core Audio Format, its data chunk stating 4000 bytes and holding 200."""
    desc = struct.pack(">dIIIIII", 8000.0, int.from_bytes(b"lpcm", "big"), 2, 2, 1, 1, 16)
    return (b"caff" + struct.pack(">HH", 1, 0) + b"desc" + struct.pack(">q", len(desc)) + desc +
            b"data" + struct.pack(">q", 4000) + le32(0) + bytes(200))


def sds(words=0x1FFFFF):
    """A MIDI sample dump header alone: 21 bytes stating `words` 16-bit frames."""
    def three(v):
        return bytes([v & 0x7F, v >> 7 & 0x7F, v >> 14 & 0x7F])
    return (bytes([0xF0, 0x7E, 0x00, 0x01, 0x00, 0x00, 16]) + three(20000) + three(words) +
            three(0) + three(0) + bytes([0x7F, 0xF7]))


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = (crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(packet, header_type=2, granule=0, sequence=0):
    page = (b"OggS" + bytes([0, header_type]) + struct.pack("<qIII", granule, 0x5678, sequence, 0) +
            bytes([1, len(packet)]) + packet)
    return page[:22] + le32(ogg_crc(page)) + page[26:]


def ogg_first_page(channels=255):
    """The 58-byte first page of an Ogg Vorbis stream of 255 channels, and nothing
    after it: the identification header alone."""
    ident = b"\x01vorbis" + struct.pack("<IBIiiiBB", 0, channels, 8000, 0, 64000, 0, 0xB8, 1)
    return ogg_page(ident)


def ogg_vorbis(channels=255, frames=3_700_000):
    """An Ogg Vorbis stream of many channels and frames under a small file: a
    whole identification header, then a last page stating `frames` frames."""
    return ogg_first_page(channels) + ogg_page(b"\x03vorbis" + bytes(8), header_type=4, granule=frames,
                                               sequence=1)


def aiff():
    ssnd = struct.pack(">II", 0, 0) + bytes(32)
    comm = struct.pack(">hIh", 1, 16, 16) + bytes.fromhex("400cac44000000000000")
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def flac():
    """A FLAC stream's marker and STREAMINFO block, stating 2^36 - 1 frames of 8
    channels, and no frame."""
    bits = (4096 << 64 | 4096 << 48 | 0 << 24 | 0) << 64 | (44100 << 44 | 7 << 41 | 15 << 36 | (1 << 36) - 1)
    info = bits.to_bytes(18, "big") + bytes(16)
    return b"fLaC" + bytes([0x80, 0, 0, len(info)]) + info


def ima_adpcm():
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, 8000, 4055, 256, 4, 2, 505)
    data = bytes(256)
    return riff(b"fmt " + le32(len(fmt)) + fmt + b"fact" + le32(4) + le32(505) + b"data" + le32(len(data)) + data)


def alaw_past_the_cap():
    """A-law of 16 MiB + 2 bytes: 8 bits a value in the file, 16 decoded."""
    data = bytes((16 << 20) // 2 + 1)
    fmt = struct.pack("<HHIIHH", 6, 1, 8000, 8000, 1, 8)
    return riff(b"fmt " + le32(len(fmt)) + fmt + b"data" + le32(len(data)) + data)


# ---- archives

def zip_archive(members, comment=b"", same_local_header=False, end_copies=0):
    """A zip archive of stored members written field by field: `members` are
    (name, data, external attributes, made on) of which made on is 3 for Unix
    and 0 for DOS."""
    local, central = bytearray(), bytearray()
    first_local = 0
    for k, (name, data, attributes, system) in enumerate(members):
        crc = zlib.crc32(data)
        offset = len(local)
        if not same_local_header or k == 0:
            local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, crc, len(data), len(data),
                                 len(name), len(same_local_header or b"")) + name
            local += same_local_header or b""
            local += data
        else:
            offset = first_local
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, system << 8 | 30, 20, 0, 0, 0, 0, crc,
                               len(data), len(data), len(name), 0, 0, 0, 0, attributes, offset) + name
    count = len(members)
    zip64 = count > 0xFFFF
    end_records = b""
    if zip64:
        at = len(local) + len(central)
        end_records += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                                   len(central), len(local))
        end_records += struct.pack("<IIQI", 0x07064B50, 0, at, 1)
    short = min(count, 0xFFFF)
    copies = b"".join(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, short, short, len(central), len(local), 0)
                      for _ in range(end_copies))
    comment = comment + copies
    end_records += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, short, short, len(central), len(local),
                               len(comment)) + comment
    return bytes(local + central + end_records)


UNIX_FILE = 0o100644 << 16


def nine_members(data=None):
    return [(f"{k}.wav".encode(), data if data is not None else pcm_wav(20 + k), UNIX_FILE, 3) for k in range(9)]


def with_first_member(attributes, system=3):
    members = nine_members()
    name, data, _, _ = members[0]
    members[0] = (name, data, attributes, system)
    return zip_archive(members)


def end_record_alone(members, directory_bytes):
    """The end of central directory record and nothing before it."""
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, members, members, directory_bytes, 0, 0)


def many_members(count):
    others = [(f"x/{k}".encode(), b"", UNIX_FILE, 3) for k in range(count - 9)]
    return zip_archive(nine_members() + others)


def long_directory():
    """Nine members and twenty more, each named with 60,000 bytes: a central
    directory of 1.2 MB."""
    others = [(b"x" * 60000 + str(k).encode(), b"", UNIX_FILE, 3) for k in range(20)]
    return zip_archive(nine_members() + others)


def shared_local_header(count):
    """`count` members whose entries all point to one local header with 64 KiB of
    empty extra fields."""
    extra = struct.pack("<HH", 0x7777, 0) * 16383
    members = [(f"{k}.wav".encode() if k < 9 else f"x{k}".encode(), b"x", UNIX_FILE, 3) for k in range(count)]
    return zip_archive(members, same_local_header=extra)


# ---- sample banks

def lzss_zeros(header, zeros):
    """An LZSS stream of the 8-byte `header` as literals, then `zeros` zero
    bytes, mostly as 18-byte references to the ring's zeroed start. Items go in
    groups of eight, each group led by its flags, a set bit for a literal."""
    assert len(header) == 8
    references, rest = divmod(zeros, 18)
    groups, references = divmod(references, 8)
    out = bytearray(b"\xff" + header + (b"\x00" + b"\x00\x0f" * 8) * groups)
    tail = [b"\x00\x0f"] * references + [b"\x00"] * rest
    for k in range(0, len(tail), 8):
        group = tail[k:k + 8]
        out += bytes([sum(1 << b for b, item in enumerate(group) if len(item) == 1)]) + b"".join(group)
    return bytes(out)


def bank(sample_frames, full):
    """vexmoor.dat of nine 8-bit samples of `sample_frames` frames each, each
    stored compressed; at full size each stream expands to its samples, else only
    its first bytes are there (the readers refuse by the stated sizes)."""
    out = bytearray(b"slh.ALL." + struct.pack(">i", 9))
    for frames in sample_frames:
        header = struct.pack(">hHI", 8, 11025, frames)
        stream = lzss_zeros(header, frames if full else 36)
        out += b"SAMP" + struct.pack(">ii", len(stream), -(8 + frames)) + stream
    return bytes(out)


# ---- the kinds

class Kind(NamedTuple):
    name: str
    source: str  # "wav", "zip" or "bank": how it is laid out and which fuzz target takes it
    # Full size (True) or the smallest input that is refused for the same
    # reason (False); None where that still takes megabytes.
    make: Callable[[bool], Optional[bytes]]


def same(data):
    return lambda full: data


def full_only(make):
    return lambda full: make() if full else None


KINDS = [
    Kind("list-sub-chunk-past-its-parent", "wav", same(list_past_parent())),
    Kind("list-sub-chunk-past-its-parent-before-fmt", "wav", same(list_past_parent(True))),
    Kind("rifx-list-sub-chunk-past-its-parent", "wav", same(list_past_parent(form=b"RIFX"))),
    Kind("ogg-vorbis-255-channels", "wav", same(ogg_vorbis())),
    Kind("ogg-first-page-alone", "wav", same(ogg_first_page())),
    Kind("rf64-cut-short", "wav", same(rf64(64, cut=100))),
    Kind("rf64-stating-2-62-bytes", "wav", same(rf64(1 << 62))),
    Kind("w64-stating-2-62-bytes", "wav", same(w64_huge())),
    Kind("au-cut-short", "wav", same(au_cut())),
    Kind("caf-cut-short", "wav", same(caf_cut())),
    Kind("sds-stating-2m-frames", "wav", same(sds())),
    Kind("riff-data-past-the-end", "wav", same(data_past_the_end())),
    Kind("aiff", "wav", same(aiff())),
    Kind("flac", "wav", same(flac())),
    Kind("ima-adpcm-wav", "wav", same(ima_adpcm())),
    Kind("alaw-decoding-past-16-mib", "wav", full_only(alaw_past_the_cap)),
    Kind("zip-member-list-sub-chunk-past-its-parent", "zip",
         same(zip_archive(nine_members(list_past_parent())))),
    Kind("zip-over-4096-members", "zip", lambda full: many_members(400_000) if full else end_record_alone(4097, 0)),
    Kind("zip-directory-over-1-mib", "zip",
         lambda full: long_directory() if full else end_record_alone(9, (1 << 20) + 1)),
    Kind("zip-many-end-records", "zip", lambda full: zip_archive(nine_members(), end_copies=2900 if full else 1)),
    Kind("zip-4096-entries-on-one-local-header", "zip", lambda full: shared_local_header(4096 if full else 16)),
    Kind("zip-member-symlink", "zip", same(with_first_member(0o120777 << 16))),
    Kind("zip-member-directory", "zip", same(with_first_member(0o040755 << 16))),
    Kind("zip-member-fifo", "zip", same(with_first_member(0o010644 << 16))),
    Kind("zip-member-character-device", "zip", same(with_first_member(0o020644 << 16))),
    Kind("zip-member-dos-directory-bit", "zip", same(with_first_member(0x10, system=0))),
    Kind("bank-sample-over-16-mib", "bank", lambda full: bank([100 << 20] + [4] * 8, full)),
    Kind("bank-nine-over-64-mib", "bank", full_only(lambda: bank([10 << 20] * 9, True))),
]


def lay_out(kind, directory, full=True):
    """`kind` laid out in `directory` as a player lays out a set, for game 0:
    nine such files, the archive, or the bank."""
    directory = Path(directory)
    data = kind.make(full)
    if kind.source == "wav":
        folder = directory / "samples" / "invaders"
        folder.mkdir(parents=True, exist_ok=True)
        for k in range(9):
            (folder / f"{k}.wav").write_bytes(data)
    elif kind.source == "zip":
        (directory / "samples").mkdir(parents=True, exist_ok=True)
        (directory / "samples" / "invaders.zip").write_bytes(data)
    else:
        directory.mkdir(parents=True, exist_ok=True)
        (directory / "vexmoor.dat").write_bytes(data)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "seeds":
        targets = {"wav": Path(sys.argv[2]), "zip": Path(sys.argv[3]), "bank": Path(sys.argv[4])}
        for target in targets.values():
            target.mkdir(parents=True, exist_ok=True)
        for kind in KINDS:
            suffix = {"wav": ".wav", "zip": ".zip", "bank": ".dat"}[kind.source]
            data = kind.make(False)
            if data is not None:
                (targets[kind.source] / (kind.name + suffix)).write_bytes(data)
    elif len(sys.argv) == 3 and sys.argv[1] == "layouts":
        for kind in KINDS:
            lay_out(kind, Path(sys.argv[2]) / kind.name)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
