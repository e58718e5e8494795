#!/usr/bin/env python3
"""Draws the re-roll icons of the random seed button: a die showing five, outlined, in a light
and a dark form (resources/icons/randomize_20x20.png and randomize_20x20_dark.png).

    python3 tools/draw_randomize_icons.py resources/icons
"""
import math
import os
import struct
import sys
import zlib

SIZE = 20
SAMPLES = 4  # per pixel side, for smooth edges


def rounded_square_distance(x, y, lo, hi, radius):
    """Signed distance from a point to the outline of a rounded square (negative inside)."""
    cx = cy = (lo + hi) / 2
    half = (hi - lo) / 2 - radius
    qx, qy = abs(x - cx) - half, abs(y - cy) - half
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def covered(x, y):
    # The die's outline.
    if abs(rounded_square_distance(x, y, 2.5, 17.5, 3.0)) <= 0.8:
        return True
    # Five pips.
    for px, py in ((6.6, 6.6), (13.4, 6.6), (10, 10), (6.6, 13.4), (13.4, 13.4)):
        if math.hypot(x - px, y - py) <= 1.7:
            return True
    return False


def draw(rgb):
    rows = []
    for j in range(SIZE):
        row = bytearray([0])  # filter type: none
        for i in range(SIZE):
            hits = sum(covered(i + (a + 0.5) / SAMPLES, j + (b + 0.5) / SAMPLES)
                       for a in range(SAMPLES) for b in range(SAMPLES))
            row += bytes(rgb) + bytes([round(255 * hits / SAMPLES ** 2)])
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
    for name, rgb in (("randomize_20x20.png", (48, 48, 48)), ("randomize_20x20_dark.png", (224, 224, 224))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(draw(rgb)))


if __name__ == "__main__":
    main()
