#!/usr/bin/env python3
"""Writes the large test documents used to time the fills and the other stitch types.

  make_fill_documents.py holes    OUT.svg   a 300 x 300 mm square with 20 round holes
  make_fill_documents.py circle   OUT.svg [POINTS]
                                            a 100 mm circle whose outline has POINTS points
                                            (default 1,000,000)
  make_fill_documents.py contour  OUT.svg   the square with holes in contour fill
  make_fill_documents.py guided   OUT.svg   ... in guided fill, with a wavy guide line across it
  make_fill_documents.py meander  OUT.svg   ... in meander fill
  make_fill_documents.py circular OUT.svg   ... in circular fill
  make_fill_documents.py gradient OUT.svg   ... in linear gradient fill, painted with a two-stop gradient
  make_fill_documents.py tartan   OUT.svg   ... in tartan fill with a four-colour sett
  make_fill_documents.py cross    OUT.svg   ... in cross stitch
  make_fill_documents.py satin    OUT.svg   a satin ring 300 mm across and 20 mm wide, with the
                                            three underlays and a rung every 30 degrees
  make_fill_documents.py ripple   OUT.svg   a ripple stitch of the 300 mm square's outline

Each is a single stitched element with the default parameters of its type, at document
version 4 so that no update question opens.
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


SIZE = 300.0


def holes_path():
    size = SIZE
    d = ["M 0,0 L %g,0 L %g,%g L 0,%g Z" % (size, size, size, size)]
    # 5 columns x 4 rows of round holes, 24 mm across, staggered so that rows
    # run past some holes and between others.
    for j in range(4):
        for i in range(5):
            cx = 30 + i * 60 + (15 if j % 2 else 0)
            cy = 37.5 + j * 75
            d.append(ring(cx, cy, 12, 64, reverse=True))
    return " ".join(d)


def holes(out, attributes="", fill="#3949ab", defs="", extra=""):
    out.write(HEAD.format(w=SIZE, h=SIZE))
    out.write(defs)
    out.write('    <path id="holes" style="fill:%s;fill-rule:evenodd;stroke:none"%s\n' % (fill, attributes))
    out.write('          d="%s"/>\n' % holes_path())
    out.write(extra)
    out.write(TAIL)


def method(name):
    return lambda out: holes(out, ' korvanell:fill_method="%s"' % name)


def guided(out):
    pts = ("%.3f,%.3f" % (x, 150 + 40 * math.sin(x / 40.0)) for x in range(-10, 311, 5))
    guide = ('    <path id="guide" style="fill:none;stroke:#000000;marker-start:url(#korvanell-guide-line-marker)"\n'
             '          d="M %s"/>\n' % " L ".join(pts))
    holes(out, ' korvanell:fill_method="guided_fill"', extra=guide)


def gradient(out):
    defs = ('    <defs><linearGradient id="gradient" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="300" y2="300">'
            '<stop offset="0" stop-color="#c62828"/><stop offset="1" stop-color="#1565c0"/></linearGradient></defs>\n')
    holes(out, ' korvanell:fill_method="linear_gradient_fill"', fill="url(#gradient)", defs=defs)


def tartan(out):
    sett = ('{&quot;palette&quot;: &quot;(#c62828)/24 (#1b5e20)/16 (#ffffff)/4 (#0d47a1)/20&quot;, '
            '&quot;rotate&quot;: 0.0, &quot;offset_x&quot;: 0.0, &quot;offset_y&quot;: 0.0, &quot;symmetry&quot;: true, '
            '&quot;scale&quot;: 100, &quot;min_stripe_width&quot;: 1.0}')
    holes(out, ' korvanell:fill_method="tartan_fill" korvanell:tartan="%s"' % sett)


def satin(out):
    c, outer, inner = SIZE / 2, SIZE / 2, SIZE / 2 - 20
    rungs = []
    for k in range(12):
        a = 2 * math.pi * (k + 0.5) / 12
        rungs.append("M %.6f,%.6f L %.6f,%.6f" % (c + (inner - 3) * math.cos(a), c + (inner - 3) * math.sin(a),
                                                  c + (outer + 3) * math.cos(a), c + (outer + 3) * math.sin(a)))
    d = " ".join([ring(c, c, outer, 720), ring(c, c, inner, 720)] + rungs)
    out.write(HEAD.format(w=SIZE, h=SIZE))
    out.write('    <path id="satin" style="fill:none;stroke:#3949ab;stroke-width:1" korvanell:satin_column="True"\n'
              '          korvanell:center_walk_underlay="True" korvanell:contour_underlay="True"'
              ' korvanell:zigzag_underlay="True"\n')
    out.write('          d="%s"/>\n' % d)
    out.write(TAIL)


def ripple(out):
    out.write(HEAD.format(w=SIZE, h=SIZE))
    out.write('    <path id="ripple" style="fill:none;stroke:#3949ab;stroke-width:1"'
              ' korvanell:stroke_method="ripple_stitch"\n')
    out.write('          d="M 0,0 L %g,0 L %g,%g L 0,%g Z"/>\n' % (SIZE, SIZE, SIZE, SIZE))
    out.write(TAIL)


KINDS = {
    "holes": holes,
    "contour": method("contour_fill"),
    "guided": guided,
    "meander": method("meander_fill"),
    "circular": method("circular_fill"),
    "gradient": gradient,
    "tartan": tartan,
    "cross": method("cross_stitch"),
    "satin": satin,
    "ripple": ripple,
}


def circle(out, points):
    size = 110.0
    out.write(HEAD.format(w=size, h=size))
    out.write('    <path id="circle" style="fill:#c62828;stroke:none"\n')
    out.write('          d="%s"/>\n' % ring(55, 55, 50, points))
    out.write(TAIL)


def main(argv):
    if len(argv) < 3 or (argv[1] not in KINDS and argv[1] != "circle"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "w") as out:
        if argv[1] == "circle":
            circle(out, int(argv[3]) if len(argv) > 3 else 1_000_000)
        else:
            KINDS[argv[1]](out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
