#pragma once

// Machine designs made to test what opening a file costs: runs whose stitches cross one another
// by the thousand, runs far wider than a hoop, a run longer than a drawn path may be, and
// designs of very many small runs. Stitch lists are in tenths of a millimetre, as the file
// package keeps them; no stitch moves further along an axis than a DST record can (12.1 mm).

#include <cmath>
#include <vector>

#include "toolkit/point.h"
#include "tormelay/tormelay.h"

namespace korvanell::crafted {

using toolkit::Point;

// `stitches` stitches across a circle 10 mm wide, each from one point of its rim to one nearly
// opposite, so that every stitch crosses most of the others.
inline std::vector<Point> tangle(int stitches) {
    std::vector<Point> points;
    for (int i = 0; i <= stitches; ++i) {
        const double angle = 2 * 3.141592653589793 * 0.4137 * i;
        points.emplace_back(50 + 50 * std::cos(angle), 50 + 50 * std::sin(angle));
    }
    return points;
}

// `stitches` stitches zig-zagging between two rows 8 mm apart, each crossing about `crossings`
// others: the stitch down from the top row ends `crossings` tenths further right than the one
// up to it begins.
inline std::vector<Point> crossing_zigzag(int stitches, int crossings) {
    std::vector<Point> points;
    for (int i = 0; i <= stitches; ++i) {
        const int k = i / 2;
        points.push_back(i % 2 ? Point(k + crossings, 80) : Point(k, 0));
    }
    return points;
}

// A tail from the last point to `length_mm` further right and down, in stitches that move at
// most 12 mm along each axis, as a DST record can: the run's box becomes that large.
inline void add_tail(std::vector<Point>& points, double length_mm) {
    const Point from = points.back();
    const int count = static_cast<int>(length_mm / 12.0) + 1;
    for (int i = 1; i <= count; ++i) {
        const double along = length_mm * 10 * i / count;
        points.push_back(from + Point(along, along));
    }
}

// `stitches` stitches in rows of 500 stitches 1 mm long, 0.2 mm apart, as a fill lays them.
inline std::vector<Point> rows(int stitches) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(stitches));
    for (int i = 0; i < stitches; ++i) {
        const int row = i / 500, along = i % 500;
        points.emplace_back((row % 2 ? 499 - along : along) * 10, row * 2);
    }
    return points;
}

// `stitches` stitches about 9 mm long zig-zagging along a diagonal, 102 mm wide and high for 17.
inline std::vector<Point> staircase(int stitches) {
    std::vector<Point> points;
    for (int i = 0; i <= stitches; ++i) points.emplace_back(i * 60, i * 60 + (i % 2) * 10);
    return points;
}

// A design of one thread: each run stitched, then trimmed (and, with `color_changes`, followed
// by a colour change).
inline tormelay::EmbPattern design(const std::vector<std::vector<Point>>& runs, bool color_changes = false) {
    tormelay::EmbPattern pattern;
    pattern.add_thread(0x336699);
    for (const auto& run : runs) {
        for (const Point& p : run) pattern.stitch_abs(p.x, p.y);
        pattern.trim();
        if (color_changes) pattern.color_change();
    }
    pattern.end();
    return pattern;
}

// `count` runs of `stitches` stitches made by `make`, side by side on rows of 400, `pitch`
// tenths apart.
template <class Make>
std::vector<std::vector<Point>> side_by_side(int count, double pitch, Make&& make) {
    std::vector<std::vector<Point>> runs;
    runs.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        std::vector<Point> run = make();
        const Point at((r % 400) * pitch, (r / 400) * pitch);
        for (Point& p : run) p = p + at;
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace korvanell::crafted
