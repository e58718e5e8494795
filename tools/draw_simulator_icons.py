#!/usr/bin/env python3
"""Makes the simulator's icons from their SVG sources in tools/simulator_icons: each source
becomes resources/icons/<name>.png for the light appearance and <name>_dark.png for the dark
one, "currentColor" drawn dark grey or light grey.

    python3 tools/draw_simulator_icons.py [source folder] [icons folder]

The sources use a small part of SVG that this script draws itself, so that no drawing program
is needed: a viewBox of 0 0 64 64 and the elements polygon, polyline, line, rect and circle,
filled (fill) or outlined (fill="none" with stroke and stroke-width).
"""
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZE = 64
SAMPLES = 4  # per pixel side, for smooth edges
COLORS = {"": (48, 48, 48), "_dark": (224, 224, 224)}


def numbers(text):
    return [float(v) for v in text.replace(",", " ").split()]


def pairs(values):
    return list(zip(values[0::2], values[1::2]))


def inside_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def segment_distance(x, y, a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy))


def shape(element):
    """A test whether a point lies on the element's painted area."""
    tag = element.tag.split("}")[-1]
    a = element.attrib
    filled = a.get("fill", "currentColor") != "none"
    half = float(a.get("stroke-width", "1")) / 2 if a.get("stroke", "none") != "none" else None
    if tag == "circle":
        cx, cy, r = float(a["cx"]), float(a["cy"]), float(a["r"])
        def test(x, y):
            d = math.hypot(x - cx, y - cy)
            return (filled and d <= r) or (half is not None and abs(d - r) <= half)
        return test
    if tag == "rect":
        x0, y0 = float(a["x"]), float(a["y"])
        points = [(x0, y0), (x0 + float(a["width"]), y0), (x0 + float(a["width"]), y0 + float(a["height"])),
                  (x0, y0 + float(a["height"]))]
        closed = True
    elif tag in ("polygon", "polyline"):
        points = pairs(numbers(a["points"]))
        closed = tag == "polygon"
    elif tag == "line":
        points = [(float(a["x1"]), float(a["y1"])), (float(a["x2"]), float(a["y2"]))]
        closed, filled = False, False
    else:
        raise ValueError("unsupported element " + tag)
    segments = list(zip(points, points[1:] + (points[:1] if closed else [])))
    def test(x, y):
        if filled and closed and inside_polygon(x, y, points):
            return True
        return half is not None and any(segment_distance(x, y, p, q) <= half for p, q in segments)
    return test


def coverage(source):
    root = ET.parse(source).getroot()
    if root.get("viewBox", "0 0 64 64").split() != ["0", "0", "64", "64"]:
        raise ValueError(source + ": the viewBox must be 0 0 64 64")
    tests = [shape(e) for e in root.iter() if e is not root]
    alpha = []
    for j in range(SIZE):
        for i in range(SIZE):
            hits = sum(any(t(i + (s + 0.5) / SAMPLES, j + (u + 0.5) / SAMPLES) for t in tests)
                       for s in range(SAMPLES) for u in range(SAMPLES))
            alpha.append(round(255 * hits / SAMPLES ** 2))
    return alpha


def png(alpha, rgb):
    rows = []
    for j in range(SIZE):
        row = bytearray([0])  # filter type: none
        for i in range(SIZE):
            row += bytes(rgb) + bytes([alpha[j * SIZE + i]])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "simulator_icons")
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "resources", "icons")
    for name in sorted(os.listdir(sources)):
        if not name.endswith(".svg"):
            continue
        alpha = coverage(os.path.join(sources, name))
        for suffix, rgb in COLORS.items():
            with open(os.path.join(target, name[:-4] + suffix + ".png"), "wb") as f:
                f.write(png(alpha, rgb))


if __name__ == "__main__":
    main()
