#!/usr/bin/env python3
"""Draws the launcher's application icons (icons/*.png and icons/icon.ico).

A rounded dark square with the accent-coloured letter V, rendered with 4x4 supersampling and
written as PNG with zlib and struct only. Run from the repository root: python3 tools/make-icons.py
"""
import os
import struct
import zlib

BACKGROUND = (0x0A, 0x0E, 0x10)
BORDER = (0x1B, 0x2A, 0x25)
ACCENT = (0x7C, 0xF5, 0xA8)
SAMPLES = 4


def inside_rounded_square(x, y, inset, radius):
    lo, hi = inset, 1.0 - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def colour_at(x, y):
    """The colour and coverage at a point of the unit square."""
    if not inside_rounded_square(x, y, 0.04, 0.2):
        return None
    if not inside_rounded_square(x, y, 0.075, 0.17):
        return BORDER
    stroke = 0.075
    left = distance_to_segment(x, y, 0.28, 0.27, 0.5, 0.74)
    right = distance_to_segment(x, y, 0.72, 0.27, 0.5, 0.74)
    if min(left, right) <= stroke:
        return ACCENT
    return BACKGROUND


def render(size):
    rows = []
    for j in range(size):
        row = bytearray([0])  # filter type: none
        for i in range(size):
            r = g = b = a = 0
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    c = colour_at((i + (si + 0.5) / SAMPLES) / size, (j + (sj + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SAMPLES * SAMPLES
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // n))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9)) +
            chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose entries are PNG images (sizes up to 256)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, body in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(body), offset + len(data))
        data += body
    return out + data


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(root, exist_ok=True)
    images = {size: png(size) for size in (32, 128, 256)}
    for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        with open(os.path.join(root, name), "wb") as f:
            f.write(images[size])
    with open(os.path.join(root, "icon.ico"), "wb") as f:
        f.write(ico([(32, images[32]), (128, images[128]), (256, images[256])]))


if __name__ == "__main__":
    main()
