#!/usr/bin/env python3
"""Writes DGSETUP's icon: a screen gone dark behind a padlock, drawn here
pixel by pixel at 16x16 and 32x32 (32-bit colour with alpha), as an .ico.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

FRAME = (0x60, 0x66, 0x70, 0xFF)
SCREEN = (0x10, 0x18, 0x38, 0xFF)
GLOW = (0x28, 0x38, 0x70, 0xFF)
LOCK = (0xF0, 0xC0, 0x30, 0xFF)
SHACKLE = (0xC8, 0xCC, 0xD4, 0xFF)
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    """The colour at (x, y) of a 1x1 square, y downwards."""
    if 0.60 <= x <= 0.90 and 0.66 <= y <= 0.94:
        return LOCK
    ring = ((x - 0.75) ** 2 + (y - 0.62) ** 2) ** 0.5
    if 0.07 <= ring <= 0.14 and y <= 0.66:
        return SHACKLE
    if 0.04 <= x <= 0.96 and 0.10 <= y <= 0.78:
        if 0.12 <= x <= 0.88 and 0.18 <= y <= 0.70:
            return GLOW if y < 0.30 else SCREEN
        return FRAME
    if 0.40 <= x <= 0.60 and 0.78 < y <= 0.90:
        return FRAME
    return CLEAR


def image(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    rows = []
    for row in reversed(range(size)):
        line = b""
        for column in range(size):
            r, g, b, a = pixel((column + 0.5) / size, (row + 0.5) / size)
            line += bytes((b, g, r, a))
        rows.append(line)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_row * size)


def main():
    sizes = (16, 32)
    images = [image(size) for size in sizes]
    offset = 6 + 16 * len(sizes)
    directory = struct.pack("<HHH", 0, 1, len(sizes))
    for size, data in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
