#!/usr/bin/env python3
"""Writes the large fill test documents used to time the tatami fill.

  make_fill_documents.py holes  OUT.svg   a 300 x 300 mm square with 20 round holes
  make_fill_documents.py circle OUT.svg [POINTS]
                                          a 100 mm circle whose outline has POINTS points
                                          (default 1,000,000)

Both are single paths with the default (tatami) fill and default parameters, at
document version 4 so that no update question opens.
"""
import math
import sys

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:korvanell="http://korvanell.org/namespace"
     width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">
  <metadata>
    <korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>
  </metadata>
  <g inkscape:groupmode="layer" inkscape:label="Fill" id="layer1">
"""
TAIL = """  </g>
</svg>
"""


def ring(cx, cy, r, n, reverse=False):
    """A closed polygon of n points on a circle, as path data."""
    steps = range(n - 1, -1, -1) if reverse else range(n)
    pts = ("%.6f,%.6f" % (cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n))
           for i in steps)
    return "M " + " L ".join(pts) + " Z"


def holes(out):
    size = 300.0
    d = ["M 0,0 L %g,0 L %g,%g L 0,%g Z" % (size, size, size, size)]
    # 5 columns x 4 rows of round holes, 24 mm across, staggered so that rows
    # run past some holes and between others.
    for j in range(4):
        for i in range(5):
            cx = 30 + i * 60 + (15 if j % 2 else 0)
            cy = 37.5 + j * 75
            d.append(ring(cx, cy, 12, 64, reverse=True))
    out.write(HEAD.format(w=size, h=size))
    out.write('    <path id="holes" style="fill:#3949ab;fill-rule:evenodd;stroke:none"\n')
    out.write('          d="%s"/>\n' % " ".join(d))
    out.write(TAIL)


def circle(out, points):
    size = 110.0
    out.write(HEAD.format(w=size, h=size))
    out.write('    <path id="circle" style="fill:#c62828;stroke:none"\n')
    out.write('          d="%s"/>\n' % ring(55, 55, 50, points))
    out.write(TAIL)


def main(argv):
    if len(argv) < 3 or argv[1] not in ("holes", "circle"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "w") as out:
        if argv[1] == "holes":
            holes(out)
        else:
            circle(out, int(argv[3]) if len(argv) > 3 else 1_000_000)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
