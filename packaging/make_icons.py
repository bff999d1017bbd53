"""Writes the menu icon as PNG files, one per size, from a small XPM picture.

    python3 make_icons.py ICON.xpm OUTDIR SIZE...

Each SIZE gives OUTDIR/SIZExSIZE/<name>.png, the picture scaled up by a whole
factor with every pixel a square block. The XPM may use one character per pixel,
"#RRGGBB" colours and "None" for transparent. The PNG holds no date, so the same
picture gives the same files byte for byte.
"""

import re
import struct
import sys
import zlib
from pathlib import Path


def read_xpm(path: Path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', path.read_text())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    if per_pixel != 1:
        raise SystemExit(f"{path}: only one character per pixel is read")
    palette = {}
    for line in strings[1:1 + colours]:
        char, rest = line[0], line[1:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            palette[char] = (0, 0, 0, 0)
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            palette[char] = tuple(int(value[k:k + 2], 16) for k in (1, 3, 5)) + (255,)
        else:
            raise SystemExit(f"{path}: colour {value!r} is not #RRGGBB or None")
    rows = strings[1 + colours:1 + colours + height]
    if len(rows) != height or any(len(r) != width for r in rows):
        raise SystemExit(f"{path}: the pixel rows do not match {width}x{height}")
    return width, height, [[palette[c] for c in row] for row in rows]


def png(width: int, height: int, pixels) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    source, outdir, sizes = Path(sys.argv[1]), Path(sys.argv[2]), [int(s) for s in sys.argv[3:]]
    width, height, pixels = read_xpm(source)
    for size in sizes:
        if size % width or size % height:
            raise SystemExit(f"{size} is not a whole multiple of {width}x{height}")
        fx, fy = size // width, size // height
        scaled = [[p for p in row for _ in range(fx)] for row in pixels for _ in range(fy)]
        target = outdir / f"{size}x{size}" / f"{source.stem}.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(png(size, size, scaled))


if __name__ == "__main__":
    main()
