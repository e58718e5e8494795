#pragma once
// Shapes the stitch benchmarks fill, drawn the way a document's flattened paths arrive.

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/svg/units.h"

namespace korvanell::bench {

// A disc `side_mm` across, its corner of the bounding box at the origin, as a polygon of
// `segments` straight sides.
inline geos::Geometry disc(double side_mm, int segments = 360) {
    const double r = side_mm * PIXELS_PER_MM / 2;
    std::vector<Point> ring;
    ring.reserve(static_cast<std::size_t>(segments) + 1);
    for (int k = 0; k < segments; ++k) {
        const double a = 2 * std::numbers::pi * k / segments;
        ring.push_back({r + r * std::cos(a), r + r * std::sin(a)});
    }
    ring.push_back(ring.front());
    return geos::Geometry::polygon(ring);
}

// A 300 mm square with 20 round holes of 24 mm (64 points each) in staggered rows.
inline geos::Geometry large_square_with_20_holes() {
    constexpr double MM = PIXELS_PER_MM;
    const double s = 300 * MM;
    std::vector<std::vector<Point>> holes;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            double cx = (30 + i * 60 + (j % 2 ? 15 : 0)) * MM, cy = (37.5 + j * 75) * MM;
            std::vector<Point> ring;
            for (int k = 63; k >= 0; --k) {
                double a = 2 * std::numbers::pi * k / 64;
                ring.push_back({cx + 12 * MM * std::cos(a), cy + 12 * MM * std::sin(a)});
            }
            holes.push_back(std::move(ring));
        }
    return geos::Geometry::polygon({{0, 0}, {s, 0}, {s, s}, {0, s}}, holes);
}

}  // namespace korvanell::bench
