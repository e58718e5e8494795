#!/usr/bin/env python3
"""Writes a large seeded DST design for timing the import and export of big files.

    scripts/large_design.py OUT.dst [--stitches 1000000] [--seed 1]

The design is a random walk of stitches 1 to 4 mm long inside a 160 mm square, in colour
blocks of about 50,000 stitches; every few hundred stitches the needle trims (three jumps)
and jumps to a new spot (--run sets how many stitches at most). The same arguments always give the same bytes.
"""

import argparse
import math
import random


def encode_move(dx, dy):
    """The three bytes of a DST move of dx, dy (each in -121..121), y pointing up."""
    b = [0, 0, 0x03]
    # (byte, bit for +, bit for -) for x digits 1, 3, 9, 27, 81 and the same for y.
    x_bits = [(0, 0x01, 0x02), (1, 0x01, 0x02), (0, 0x04, 0x08), (1, 0x04, 0x08), (2, 0x04, 0x08)]
    y_bits = [(0, 0x80, 0x40), (1, 0x80, 0x40), (0, 0x20, 0x10), (1, 0x20, 0x10), (2, 0x20, 0x10)]
    for value, table in ((dx, x_bits), (dy, y_bits)):
        for index, plus, minus in table:
            digit = ((value + 1) % 3) - 1
            value = (value - digit) // 3
            if digit == 1:
                b[index] |= plus
            elif digit == -1:
                b[index] |= minus
        assert value == 0
    return b


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--stitches", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--run", type=int, default=600,
                        help="the longest run of stitches between trims (runs are a sixth to all of it)")
    parser.add_argument("--no-trims", action="store_true",
                        help="runs are joined by plain jumps; only colour changes break the design")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    half = 800  # a tenth of a millimetre
    records = bytearray()
    x = y = 0
    stitches = 0
    colours = []

    def move_to(tx, ty, flags):
        nonlocal x, y, records
        while (x, y) != (tx, ty):
            dx = max(-121, min(121, tx - x))
            dy = max(-121, min(121, ty - y))
            rec = encode_move(dx, -dy)
            rec[2] |= flags
            records += bytes(rec)
            x += dx
            y += dy

    block_left = 0
    run_left = 0
    while stitches < args.stitches:
        if block_left == 0:
            if colours:
                rec = encode_move(0, 0)
                rec[2] |= 0xC0
                records += bytes(rec)
            colours.append((rng.randrange(256), rng.randrange(256), rng.randrange(256)))
            block_left = rng.randrange(40_000, 60_000)
        if run_left == 0:
            if stitches and not args.no_trims:
                for _ in range(3):
                    records += bytes(encode_move(0, 0)[:2] + [0x83])
            if args.no_trims:
                # Two jumps at most: three in a row read back as a trim.
                tx = min(half, max(-half, x + rng.randrange(-240, 240)))
                ty = min(half, max(-half, y + rng.randrange(-240, 240)))
            else:
                tx, ty = rng.randrange(-half, half), rng.randrange(-half, half)
            move_to(tx, ty, 0x80)
            run_left = rng.randrange(max(1, args.run // 6), args.run)
        length = rng.uniform(10, 40)
        direction = rng.uniform(-3.14159, 3.14159)
        tx = min(half, max(-half, x + round(length * math.cos(direction))))
        ty = min(half, max(-half, y + round(length * math.sin(direction))))
        rec = encode_move(tx - x, -(ty - y))
        records += bytes(rec)
        x, y = tx, ty
        stitches += 1
        block_left -= 1
        run_left -= 1
    records += bytes([0, 0, 0xF3])

    header = "LA:large design  \r" + "ST:%7d\r" % args.stitches + "CO:%3d\r" % (len(colours) - 1)
    header = header.encode("ascii")
    header += b" " * (512 - len(header))
    with open(args.out, "wb") as f:
        f.write(header)
        f.write(records)


if __name__ == "__main__":
    main()
