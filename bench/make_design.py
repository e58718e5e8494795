#!/usr/bin/env python3
"""Writes a large test design to stdout for whole-command timings.

  make_design.py strokes N [--root]   N short strokes in one layer (or, with --root,
                                      directly under the root, as imported files have them)
  make_design.py clones N             N clones of a few small shapes, some of them groups
  make_design.py stitches N           N manual stitches: a seeded random walk of 1 to 4 mm steps in
                                      runs of 400 stitches, 50,000 to a colour
  make_design.py circles N            N small filled circles (tatami fill with underlay, about
                                      60 stitches each), to time the cost of an element
  make_design.py shapes N             N small filled shapes that are not convex (stars, L shapes,
                                      crescents, rings with a hole), at varied row angles
"""
import argparse
import math
import random
import sys

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"\n'
        '     xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:korvanell="http://korvanell.org/namespace"\n'
        '     width="300mm" height="300mm" viewBox="0 0 300 300">\n'
        '  <metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>\n')


def strokes(count, at_root):
    out = [HEAD]
    indent = '  '
    if not at_root:
        out.append('  <g inkscape:groupmode="layer" inkscape:label="Layer" id="layer1">\n')
        indent = '    '
    for i in range(count):
        x = (i % 100) * 3
        y = (i // 100) % 100 * 3
        out.append(f'{indent}<path id="p{i}" d="M {x},{y} L {x + 2},{y + 1}" '
                   f'style="fill:none;stroke:#{(i * 2654435761) % 0xffffff:06x};stroke-width:0.3"/>\n')
    if not at_root:
        out.append('  </g>\n')
    out.append('</svg>\n')
    return ''.join(out)


def clones(count):
    out = [HEAD,
           '  <defs>\n'
           '    <g id="flower">\n'
           '      <path id="leaf" d="M 0,8 C 6,2 14,4 16,0 C 10,-2 3,1 0,8 Z" style="fill:#43a047;stroke:none"/>\n'
           '      <circle id="petal" cx="0" cy="0" r="4" style="fill:#e53935;stroke:none"/>\n'
           '      <path id="rim" d="M -4,0 A 4,4 0 1 1 4,0 A 4,4 0 1 1 -4,0 Z" '
           'style="fill:none;stroke:#6d1b1b;stroke-width:0.3"/>\n'
           '    </g>\n'
           '    <path id="dash" d="M 0,0 L 3,1 L 6,0" style="fill:none;stroke:#336699;stroke-width:0.3"/>\n'
           '  </defs>\n'
           '  <g inkscape:groupmode="layer" inkscape:label="Layer" id="layer1">\n']
    for i in range(count):
        x = (i % 20) * 15
        y = (i // 20) % 20 * 15
        source = 'flower' if i % 4 == 0 else 'dash'
        out.append(f'    <use id="u{i}" xlink:href="#{source}" transform="translate({x},{y}) rotate({i % 7 * 10})"/>\n')
    out.append('  </g>\n</svg>\n')
    return ''.join(out)


def circles(count):
    out = [HEAD, '  <g inkscape:groupmode="layer" inkscape:label="Layer" id="layer1">\n']
    for i in range(count):
        x = (i % 100) * 3 + 1.5
        y = (i // 100) % 100 * 3 + 1.5
        # A colour per thousand circles: the colour changes stay few beside the fills.
        out.append(f'    <circle id="c{i}" cx="{x}" cy="{y}" r="1.2" '
                   f'style="fill:#{(i // 1000 * 2654435761) % 0xffffff:06x};stroke:none"/>\n')
    out.append('  </g>\n</svg>\n')
    return ''.join(out)


def shapes(count):
    rng = random.Random(2)
    out = [HEAD, '  <g inkscape:groupmode="layer" inkscape:label="Layer" id="layer1">\n']
    for i in range(count):
        x = (i % 100) * 3 + 1.5
        y = (i // 100) % 100 * 3 + 1.5
        kind = i % 4
        size = 0.8 + 0.6 * rng.random()
        if kind == 0:
            points = []
            for k in range(10):
                radius = size if k % 2 == 0 else size * 0.45
                angle = math.pi * k / 5 + rng.random() * 0.2
                points.append(f'{x + radius * math.cos(angle):.3f},{y + radius * math.sin(angle):.3f}')
            d = 'M ' + ' L '.join(points) + ' Z'
        elif kind == 1:
            s = size
            d = (f'M {x - s:.3f},{y - s:.3f} L {x - s / 3:.3f},{y - s:.3f} L {x - s / 3:.3f},{y + s / 3:.3f} '
                 f'L {x + s:.3f},{y + s / 3:.3f} L {x + s:.3f},{y + s:.3f} L {x - s:.3f},{y + s:.3f} Z')
        elif kind == 2:
            s = size
            d = (f'M {x - s:.3f},{y:.3f} A {s:.3f},{s:.3f} 0 1 1 {x + s:.3f},{y:.3f} '
                 f'A {s * 1.3:.3f},{s * 0.8:.3f} 0 0 0 {x - s:.3f},{y:.3f} Z')
        else:
            s = size
            h = s * 0.4
            d = (f'M {x - s:.3f},{y:.3f} A {s:.3f},{s:.3f} 0 1 1 {x + s:.3f},{y:.3f} A {s:.3f},{s:.3f} 0 1 1 {x - s:.3f},{y:.3f} Z '
                 f'M {x - h:.3f},{y:.3f} A {h:.3f},{h:.3f} 0 1 0 {x + h:.3f},{y:.3f} A {h:.3f},{h:.3f} 0 1 0 {x - h:.3f},{y:.3f} Z')
        out.append(f'    <path id="f{i}" d="{d}" korvanell:angle="{(i * 37) % 180}" '
                   f'style="fill:#{(i // 1000 * 2654435761) % 0xffffff:06x};fill-rule:evenodd;stroke:none"/>\n')
    out.append('  </g>\n</svg>\n')
    return ''.join(out)


def stitches(count):
    rng = random.Random(1)
    out = [HEAD, '  <g inkscape:groupmode="layer" inkscape:label="Layer" id="layer1">\n']
    x = y = 150.0
    done = 0
    while done < count:
        run = min(400, count - done)
        points = []
        for _ in range(run):
            length = 1 + 3 * rng.random()
            angle = 2 * math.pi * rng.random()
            x = min(290.0, max(10.0, x + length * math.cos(angle)))
            y = min(290.0, max(10.0, y + length * math.sin(angle)))
            points.append(f'{x:.3f},{y:.3f}')
        colour = (done // 50000 * 2654435761) % 0xffffff
        out.append(f'    <path id="s{done}" d="M {" ".join(points)}" korvanell:stroke_method="manual_stitch" '
                   f'style="fill:none;stroke:#{colour:06x};stroke-width:0.3"/>\n')
        done += run
    out.append('  </g>\n</svg>\n')
    return ''.join(out)


KINDS = {'clones': clones, 'circles': circles, 'shapes': shapes, 'stitches': stitches}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('kind', choices=['strokes', 'clones', 'circles', 'shapes', 'stitches'])
    parser.add_argument('count', type=int)
    parser.add_argument('--root', action='store_true', help='strokes directly under the root')
    args = parser.parse_args()
    sys.stdout.write(strokes(args.count, args.root) if args.kind == 'strokes' else KINDS[args.kind](args.count))


if __name__ == '__main__':
    main()
