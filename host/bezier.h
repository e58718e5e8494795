#pragma once

// Curve arithmetic shared by paths, superpaths and bounding boxes: cubic evaluation and
// halving, exact cubic and elliptical-arc extents, the arc's centre form and its cubic
// approximation, and flattening by repeated halving.

#include <array>
#include <optional>
#include <vector>

#include "toolkit/box.h"
#include "toolkit/point.h"

namespace host {

using toolkit::Box;
using toolkit::Point;

// Control polygon of one cubic segment: start, first control, second control, end.
using CubicBezier = std::array<Point, 4>;

Point cubic_point(const CubicBezier& c, double t);

// De Casteljau split at t; both halves together trace the same curve.
std::pair<CubicBezier, CubicBezier> split_cubic(const CubicBezier& c, double t = 0.5);

// The tight box of the curve itself (end points and the extrema inside (0, 1)), not of its
// control polygon.
Box cubic_bounding_box(const CubicBezier& c);

// A quadratic segment raised to the cubic that traces it exactly.
CubicBezier quadratic_to_cubic(const Point& p0, const Point& control, const Point& p1);

// A straight segment as a cubic whose controls coincide with its ends.
inline CubicBezier line_to_cubic(const Point& p0, const Point& p1) { return {p0, p0, p1, p1}; }

// Distance from p to the segment a-b (to a itself when the segment has no length).
double distance_to_segment(const Point& p, const Point& a, const Point& b);

// Centre form of an elliptical arc given as path data gives it (radii, x-axis rotation in
// degrees, flags, end points). The point of angle t is
//   center + R(phi) * (rx cos t, ry sin t)
// and the arc runs from theta1 over delta (signed, |delta| <= 2 pi).
struct EllipticalArc {
    Point center;
    double rx = 0, ry = 0;
    double phi = 0;  // radians
    double theta1 = 0;
    double delta = 0;

    Point point(double t) const;
};

// What an arc command stands for: nothing (end point equals start), a straight line (a
// radius is zero) or a true arc. Radii too small to reach the end point are scaled up.
struct ArcShape {
    enum Kind { Nothing, Line, Arc } kind = Nothing;
    EllipticalArc arc;
};
ArcShape arc_shape(const Point& from, double rx, double ry, double rotation_deg, bool large_arc, bool sweep,
                   const Point& to);

// Cubic segments (at most a quarter turn each) that follow the arc command; a straight
// arc gives one straight cubic, an arc to its own start point none. The first segment starts
// exactly at `from` and the last ends exactly at `to`.
std::vector<CubicBezier> arc_to_cubics(const Point& from, double rx, double ry, double rotation_deg, bool large_arc,
                                       bool sweep, const Point& to);

// Exact box of an arc command (of the ellipse piece itself).
Box arc_bounding_box(const Point& from, double rx, double ry, double rotation_deg, bool large_arc, bool sweep,
                     const Point& to);

// Curve parameters t in [0, 1], ascending, at which the cubic crosses or touches the segment
// a-b (a segment without length meets nothing; a curve lying along the segment's line gives
// no parameters).
std::vector<double> segment_cubic_intersections(const Point& a, const Point& b, const CubicBezier& c);

// Halves the cubic until both controls of every piece lie within `flatness` of that piece's
// chord, and appends the on-curve points that the halving adds (not c[0], not c[3]) to `out`
// in curve order. The halving depth is bounded so that non-finite or huge input cannot run
// away.
void subdivide_cubic(const CubicBezier& c, double flatness, std::vector<Point>& out);

}  // namespace host
