#pragma once
// Small shapes the fill tests stitch.

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/geometry/geos.h"

namespace korvanell::test {

inline geos::Geometry rect(double x0, double y0, double x1, double y1) { return geos::Geometry::box(x0, y0, x1, y1); }

inline geos::Geometry square(double size = 100) { return geos::Geometry::box(0, 0, size, size); }

// A circle about `c` as a polygon of `segments` sides.
inline geos::Geometry disc(toolkit::Point c, double r, int segments) {
    std::vector<toolkit::Point> pts;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    pts.push_back(pts.front());
    return geos::Geometry::polygon(pts);
}

}  // namespace korvanell::test
