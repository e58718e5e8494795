#pragma once

// Cubic superpaths: a path as subpaths of nodes, each node the triple (incoming control,
// on-curve point, outgoing control). Every segment between two nodes is a cubic from
// node.point over node.out and next.in to next.point; straight segments have controls that
// coincide with their ends.
//
// From path data: lines, quadratics and arcs become cubics (an arc to its own start point
// adds nothing, an arc with a zero radius is a straight line); a close-path adds a straight
// segment back to the subpath's start when the pen is elsewhere, and a drawing command
// after it starts a new subpath at that start.

#include <array>
#include <vector>

#include "host/path.h"
#include "host/transform.h"
#include "toolkit/box.h"
#include "toolkit/point.h"

namespace host {

using toolkit::Box;
using toolkit::Point;

using CspNode = std::array<Point, 3>;  // incoming control, point, outgoing control
using CspSubpath = std::vector<CspNode>;

class CubicSuperPath : public std::vector<CspSubpath> {
public:
    using std::vector<CspSubpath>::vector;
    CubicSuperPath() = default;
    explicit CubicSuperPath(const Path& path);

    // Path data for the superpath: a move per subpath, then "L" for straight segments and
    // "C" for curved ones. No close-path is written: a closed subpath ends on its start.
    Path to_path() const;

    // Every point and control mapped by `t`.
    CubicSuperPath transform(const Transform& t) const;

    // Replaces every curved segment by the on-curve points of repeated halving (each piece
    // halved until its controls lie within `flatness` of its chord). The original on-curve
    // points stay; afterwards every node's controls coincide with its point.
    void flatten(double flatness = 0.1);

    // One point list per subpath: the on-curve points after flattening a copy.
    std::vector<std::vector<Point>> flattened_points(double flatness = 0.1) const;

    // Exact box of the curves (not of the control points).
    Box bounding_box() const;
};

// The on-curve points of one subpath, in order.
std::vector<Point> strip_control_points(const CspSubpath& subpath);

// A subpath of straight segments through the given points.
CspSubpath points_to_subpath(const std::vector<Point>& points);

}  // namespace host
