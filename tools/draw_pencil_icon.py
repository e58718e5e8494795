#!/usr/bin/env python3
"""Draws the mark of a changed parameter in the parameter dialog: a slanted pencil with a
sharpened tip (resources/icons/pencil_20x20.png).

    python3 tools/draw_pencil_icon.py resources/icons
"""
import math
import os
import struct
import sys
import zlib

SIZE = 20
SAMPLES = 4  # per pixel side, for smooth edges

# The pencil runs from its tip at the lower left to its end at the upper right.
TIP = (3.0, 17.0)
END = (16.5, 3.5)
HALF_WIDTH = 2.6
TIP_LENGTH = 4.5
ERASER_LENGTH = 2.6

BODY = (230, 160, 30)
WOOD = (240, 210, 160)
LEAD = (40, 40, 40)
ERASER = (220, 110, 120)


def colour_at(x, y):
    """The pencil's colour at a point, or None outside it."""
    dx, dy = END[0] - TIP[0], END[1] - TIP[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    along = (x - TIP[0]) * ux + (y - TIP[1]) * uy
    across = abs(-(x - TIP[0]) * uy + (y - TIP[1]) * ux)
    if along < 0 or along > length:
        return None
    if along < TIP_LENGTH:
        # The sharpened cone widens from the tip to the body.
        if across > HALF_WIDTH * along / TIP_LENGTH:
            return None
        return LEAD if along < TIP_LENGTH * 0.4 else WOOD
    if across > HALF_WIDTH:
        return None
    if along > length - ERASER_LENGTH:
        return ERASER
    # A dark edge line keeps the body readable on light and dark backgrounds.
    return LEAD if across > HALF_WIDTH - 0.6 else BODY


def draw():
    rows = []
    for j in range(SIZE):
        row = bytearray([0])  # filter type: none
        for i in range(SIZE):
            hits = [colour_at(i + (a + 0.5) / SAMPLES, j + (b + 0.5) / SAMPLES)
                    for a in range(SAMPLES) for b in range(SAMPLES)]
            inside = [c for c in hits if c is not None]
            if inside:
                rgb = [round(sum(c[k] for c in inside) / len(inside)) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb) + bytes([round(255 * len(inside) / SAMPLES ** 2)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "icons")
    with open(os.path.join(folder, "pencil_20x20.png"), "wb") as f:
        f.write(png(draw()))


if __name__ == "__main__":
    main()
