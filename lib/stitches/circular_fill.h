#pragma once

// Circular fill: concentric circles around a target point, joined into one
// double spiral and cut to the shape. A spiral that the shape leaves whole is
// sewn directly; the pieces of one that the shape cuts become the rows of the
// fill routing engine and are joined by travel along the shape. Geometry in px.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/fill_common.h"
#include "lib/stitches/shape_cover.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// The circles are running stitches: of the shared fields the maximum stitch length and the
// staggers are not read, and `angle` only orients the travel graph.
struct CircularFillParams : FillCommon {
    // Without one (absent or 0) the circles are evenly spaced.
    std::optional<double> end_row_spacing;
    std::vector<int> bean_stitch_repeats;
    long long repeats = 1;
    Point target;  // the centre of the circles
};

// Travel stitches carry the tag "travel"; the rest are untagged.
std::vector<Stitch> circular_fill(const geos::GeometryView& shape, const CircularFillParams& params,
                                  std::optional<Point> starting_point, std::optional<Point> ending_point);

// The stitches of a routed path whose rows hold their stitch points as their
// geometry: rows are sewn as stored (reversed when walked backwards), every
// other step as travel along or inside the shape. Fills that route rows of
// ready-made stitches share it.
std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& path, const FillGraph& travel_graph,
                                     const FillGraph& fill_graph, double running_stitch_length,
                                     double running_stitch_tolerance, bool skip_last, bool underpath);

namespace detail {

// Calls emit(point, index, count) for the stored points of the row that the segment step
// walks, in its direction (its two ends when the row stores none); count leaves out the
// last point when skip_last.
template <class Emit>
void walk_row(const FillGraph& fill_graph, const PathEdge& step, bool skip_last, Emit&& emit) {
    std::size_t e = fill_graph.find_edge(step[0], step[1], step.key);
    if (e == graph::npos) e = fill_graph.find_edge(step[0], step[1], EdgeKey(EdgeKind::Segment));
    const Point ends[2] = {to_point(step[0]), to_point(step[1])};
    const Point* points = ends;
    std::size_t n = 2;
    if (e != graph::npos && !fill_graph.edge_at(e).data.geometry.empty()) {
        points = fill_graph.edge_at(e).data.geometry.data();
        n = fill_graph.edge_at(e).data.geometry.size();
    }
    const bool backwards = !(points[0] == ends[0]);
    const std::size_t count = skip_last ? n - 1 : n;
    for (std::size_t j = 0; j < count; ++j) emit(points[backwards ? n - 1 - j : j], j, count);
}

// The pieces of `path` inside `shape` (its border counts as inside), in their
// order along the path. A stretch outside that stays within `graze` of the
// shape does not cut the piece it leaves and re-enters.
std::vector<std::vector<Point>> clip_path_to_shape(const std::vector<Point>& path, const geos::GeometryView& shape,
                                                   double graze = 0);

// clip_path_to_shape for many paths and one shape: the border's grid and the shape's
// point index are built once instead of once per path. The shape must outlive it;
// one clipper serves one thread.
class ShapeClipper {
public:
    explicit ShapeClipper(const geos::GeometryView& shape);
    ~ShapeClipper();
    ShapeClipper(const ShapeClipper&) = delete;
    ShapeClipper& operator=(const ShapeClipper&) = delete;

    std::vector<std::vector<Point>> clip(const std::vector<Point>& path, double graze = 0);

private:
    struct Border;
    std::unique_ptr<Border> border_;
};

// The radii of the circles: 0.1 px, then from the row spacing on until two end
// spacings past the reach, the spacing changing linearly from the row spacing at
// the centre to the end row spacing at the reach.
std::vector<double> circle_radii(double row_spacing, std::optional<double> end_row_spacing, double reach);

// The ring of the geometry engine's round buffer of `center` by `radius` with 16 segments a
// quadrant, bit for bit: 64 points clockwise from due east, closed. Made here, as the engine
// would pay for noding and building a polygon around each of the many circles.
std::vector<Point> circle_ring(Point center, double radius);

// The double spiral of make_fermat_spiral over the circles (outermost first): inward over every
// other circle from the first, then outward over the rest. Each turn, from circle i to circle
// i + 2, depends on those two circles alone, so the turns are made side by side (a few stay on
// this thread) and then joined as that function joins them.
std::vector<Point> circle_spiral(const std::vector<std::vector<Point>>& circles, double stitch_length, Point start);

}  // namespace detail

}  // namespace korvanell
