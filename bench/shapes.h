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

}  // namespace korvanell::bench
