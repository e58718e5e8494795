#!/usr/bin/env python3
"""Draws the program's default font, "Korvanell Small Font": every printable ASCII character as
centre-line strokes on a small grid, sewn as running stitch with bean repeats. Writes the
font folder (ltr.svg, rtl.svg, font.json, LICENSE) into the given folder.

    python3 tools/draw_small_font.py resources/fonts/src/korvanell_small_font

The grid counts y up from the baseline: capitals and digits are 6 units tall, small letters
4, descenders reach down to -2. One unit is UNIT_MM millimetres. In ltr.svg every glyph is
sewn from its left side to its right; rtl.svg holds the same strokes in the opposite order
and direction, so that a line sewn back from right to left travels as little as possible.
"""
import json
import os
import sys

UNIT_MM = 1.2
PX_PER_MM = 96 / 25.4
UNIT = UNIT_MM * PX_PER_MM
LEFT_BEARING = 0.75  # units before each glyph
RIGHT_BEARING = 0.75  # units after it
CAP_HEIGHT = 6
BASELINE_Y = 10 * UNIT  # in the document, from the page top
PAGE_HEIGHT = 14 * UNIT

RUNNING_STITCH_LENGTH_MM = 1.5
BEAN_STITCH_REPEATS = 1
STYLE = "fill:none;stroke:#1a1a1a;stroke-width:0.6"

# Strokes of each glyph: strokes separated by "|", points "x,y" separated by blanks.
GLYPHS = {
    "!": "0,6 0,2|0,1 0,0",
    '"': "0,6 0,4|1.5,6 1.5,4",
    "#": "0,2 4,2|0,4 4,4|1,0 1,6|3,6 3,0",
    "$": "4,5 3,5.5 1,5.5 0,4.5 1,3 3,3 4,1.5 3,0.5 1,0.5 0,1|2,6.5 2,-0.5",
    "%": "0,6 1,6 1,5 0,5 0,6|0,0 4,6|3,1 4,1 4,0 3,0 3,1",
    "&": "4,0 1,4 1,5 2,6 3,5 0,2 0,1 1,0 2,0 4,2",
    "'": "0,6 0,4",
    "(": "2,7 1,6 0,4 0,2 1,0 2,-1",
    ")": "0,7 1,6 2,4 2,2 1,0 0,-1",
    "*": "0,5 3,2|0,2 3,5|1.5,6 1.5,1",
    "+": "0,3 4,3|2,5 2,1",
    ",": "0.5,0.5 0.5,0 0,-1",
    "-": "0,3 3,3",
    ".": "0,1 0,0",
    "/": "0,0 4,6",
    "0": "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0|0,1 4,5",
    "1": "1,5 2,6 2,0|1,0 3,0",
    "2": "0,5 1,6 3,6 4,5 4,4 0,0 4,0",
    "3": "0,5 1,6 3,6 4,5 4,4 3,3 1,3|3,3 4,2 4,1 3,0 1,0 0,1",
    "4": "3,0 3,6 0,2 4,2",
    "5": "4,6 0,6 0,3 3,3 4,2 4,1 3,0 0,0",
    "6": "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1 4,2 3,3 0,3",
    "7": "0,6 4,6 1,0",
    "8": "1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3 1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3",
    "9": "4,3 1,3 0,4 0,5 1,6 3,6 4,5 4,1 3,0 0,0",
    ":": "0,4 0,3|0,1 0,0",
    ";": "0.5,4 0.5,3|0.5,1 0.5,0 0,-1",
    "<": "4,5 0,3 4,1",
    "=": "0,4 4,4|0,2 4,2",
    ">": "0,5 4,3 0,1",
    "?": "0,5 1,6 3,6 4,5 4,4 2,3 2,2|2,1 2,0",
    "@": "3,2 3,4 1,4 1,2 4,2 4,5 3,6 1,6 0,5 0,1 1,0 4,0",
    "A": "0,0 0,4 2,6 4,4 4,0|0,3 4,3",
    "B": "0,0 0,6 3,6 4,5 4,4 3,3 0,3|3,3 4,2 4,1 3,0 0,0",
    "C": "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1",
    "D": "0,0 0,6 3,6 4,5 4,1 3,0 0,0",
    "E": "4,6 0,6 0,0 4,0|0,3 3,3",
    "F": "4,6 0,6 0,0|0,3 3,3",
    "G": "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1 4,3 2,3",
    "H": "0,6 0,0|0,3 4,3|4,6 4,0",
    "I": "0,6 2,6|1,6 1,0|0,0 2,0",
    "J": "1,6 4,6|3,6 3,1 2,0 1,0 0,1",
    "K": "0,6 0,0|4,6 0,2|1,3 4,0",
    "L": "0,6 0,0 4,0",
    "M": "0,0 0,6 2,3 4,6 4,0",
    "N": "0,0 0,6 4,0 4,6",
    "O": "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0",
    "P": "0,0 0,6 3,6 4,5 4,4 3,3 0,3",
    "Q": "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0|2,2 4,0",
    "R": "0,0 0,6 3,6 4,5 4,4 3,3 0,3|2,3 4,0",
    "S": "4,5 3,6 1,6 0,5 0,4 1,3 3,3 4,2 4,1 3,0 1,0 0,1",
    "T": "0,6 4,6|2,6 2,0",
    "U": "0,6 0,1 1,0 3,0 4,1 4,6",
    "V": "0,6 2,0 4,6",
    "W": "0,6 1,0 2,3 3,0 4,6",
    "X": "0,6 4,0|0,0 4,6",
    "Y": "0,6 2,3 4,6|2,3 2,0",
    "Z": "0,6 4,6 0,0 4,0",
    "[": "2,7 0,7 0,-1 2,-1",
    "\\": "0,6 4,0",
    "]": "0,7 2,7 2,-1 0,-1",
    "^": "0,4 2,6 4,4",
    "_": "0,-1 4,-1",
    "`": "0,6 1,5",
    "a": "0,4 2,4 3,3 3,0|3,2 1,2 0,1 1,0 3,0",
    "b": "0,6 0,0 2,0 3,1 3,3 2,4 0,4",
    "c": "3,4 1,4 0,3 0,1 1,0 3,0",
    "d": "3,6 3,0 1,0 0,1 0,3 1,4 3,4",
    "e": "0,2 3,2 3,3 2,4 1,4 0,3 0,1 1,0 3,0",
    "f": "1,0 1,5 2,6 3,6|0,4 2,4",
    "g": "3,0 1,0 0,1 0,3 1,4 3,4 3,-1 2,-2 0,-2",
    "h": "0,6 0,0|0,4 2,4 3,3 3,0",
    "i": "0,4 0,0|0,5 0,6",
    "j": "1,4 1,-1 0,-2|1,5 1,6",
    "k": "0,6 0,0|3,4 0,1|1,2 3,0",
    "l": "0,6 0,1 1,0",
    "m": "0,0 0,4|0,3 1,4 2,3 2,0|2,3 3,4 4,3 4,0",
    "n": "0,0 0,4|0,3 1,4 2,4 3,3 3,0",
    "o": "1,0 0,1 0,3 1,4 2,4 3,3 3,1 2,0 1,0",
    "p": "0,-2 0,4 2,4 3,3 3,1 2,0 0,0",
    "q": "3,-2 3,4 1,4 0,3 0,1 1,0 3,0",
    "r": "0,0 0,4|0,3 1,4 3,4",
    "s": "3,4 1,4 0,3 1,2 2,2 3,1 2,0 0,0",
    "t": "1,6 1,1 2,0 3,0|0,4 3,4",
    "u": "0,4 0,1 1,0 2,0 3,1|3,4 3,0",
    "v": "0,4 1.5,0 3,4",
    "w": "0,4 1,0 2,2 3,0 4,4",
    "x": "0,4 3,0|0,0 3,4",
    "y": "0,4 1.5,0|3,4 1,-2 0,-2",
    "z": "0,4 3,4 0,0 3,0",
    "{": "2,7 1,6 1,4 0,3 1,2 1,0 2,-1",
    "|": "0,7 0,-1",
    "}": "0,7 1,6 1,4 2,3 1,2 1,0 0,-1",
    "~": "0,3 1,4 3,3 4,4",
}


def strokes(spec):
    return [[tuple(float(v) for v in point.split(",")) for point in stroke.split()] for stroke in spec.split("|")]


def number(v):
    text = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def glyph_layer(index, name, glyph_strokes, origin_x, reverse):
    if reverse:
        glyph_strokes = [list(reversed(s)) for s in reversed(glyph_strokes)]
    label = escape(name)
    lines = [f'  <g inkscape:groupmode="layer" id="glyph{index}" inkscape:label="GlyphLayer-{label}" style="display:inline">']
    for k, stroke in enumerate(glyph_strokes):
        points = " ".join(
            f"{number(origin_x + (LEFT_BEARING + x) * UNIT)},{number(BASELINE_Y - y * UNIT)}" for x, y in stroke)
        lines.append(
            f'    <path id="glyph{index}-stroke{k}" d="M {points}" style="{STYLE}" '
            f'korvanell:stroke_method="running_stitch" '
            f'korvanell:running_stitch_length_mm="{RUNNING_STITCH_LENGTH_MM}" '
            f'korvanell:bean_stitch_repeats="{BEAN_STITCH_REPEATS}"/>')
    lines.append("  </g>")
    return "\n".join(lines)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def advance_units(glyph_strokes):
    return LEFT_BEARING + max(x for s in glyph_strokes for x, _ in s) + RIGHT_BEARING


def svg_document(reverse):
    # Every glyph is drawn at the same origin, as the renderer expects: a glyph's left edge
    # in its layer is its left bearing, and the advances of font.json step from one origin
    # to the next.
    layers = []
    widest = 0.0
    for index, (name, spec) in enumerate(sorted(GLYPHS.items())):
        glyph_strokes = strokes(spec)
        layers.append(glyph_layer(index, name, glyph_strokes, 0.0, reverse))
        widest = max(widest, advance_units(glyph_strokes) * UNIT)
    width = number(widest)
    height = number(PAGE_HEIGHT)
    # Guides count y up from the page's bottom edge.
    baseline = number(PAGE_HEIGHT - BASELINE_Y)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" '
        'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
        'xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" '
        'xmlns:korvanell="http://korvanell.org/namespace" '
        f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n'
        '  <metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>\n'
        '  <sodipodi:namedview id="namedview1">\n'
        f'    <sodipodi:guide id="baseline" inkscape:label="baseline" position="0,{baseline}" orientation="0,1"/>\n'
        '  </sodipodi:namedview>\n' + "\n".join(layers) + "\n</svg>\n")


def font_json():
    description = {
        "name": "Korvanell Small Font",
        "description": "A small font of running stitch lines with bean stitch repeats, for short texts.",
        "font_license": "GNU General Public License v3",
        "keywords": ["running_stitch", "sans_serif", "tiny", "latin"],
        "original_font": "",
        "original_font_url": "",
        "text_direction": "ltr",
        "letter_case": "",
        "default_glyph": "?",
        "leading": round(11 * UNIT, 3),
        "kerning_pairs": {},
        "auto_satin": False,
        "min_scale": 0.5,
        "max_scale": 2.5,
        "scale_cross_stitch_pattern": False,
        "size": round(CAP_HEIGHT * UNIT_MM, 3),
        "glyphs": sorted(GLYPHS),
        "default_variant": "ltr",
        "horiz_adv_x": {name: round(advance_units(strokes(spec)) * UNIT, 3) for name, spec in sorted(GLYPHS.items())},
        "horiz_adv_x_default": None,
        "horiz_adv_x_space": round(3 * UNIT, 3),
        "reversible": True,
        "sortable": False,
        "combine_at_sort_indices": [],
    }
    return json.dumps(description, indent=4, ensure_ascii=False) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "resources", "LICENSE"), encoding="utf-8") as f:
        project_license = f.read()
    files = {
        "ltr.svg": svg_document(reverse=False),
        "rtl.svg": svg_document(reverse=True),
        "font.json": font_json(),
        "LICENSE": "Korvanell Small Font was drawn for Korvanell by its developers and is\n"
                   "distributed under the licence of the program:\n\n" + project_license,
    }
    for name, text in files.items():
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
