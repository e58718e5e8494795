#pragma once

// A shape of one polygon with many holes, as seen by an overlay with a thin geometry: the
// overlay clips and nodes every ring that meets the other geometry's box, though only the
// rings that come near the geometry itself can change what it gives. A long diagonal row
// across a shape with dozens of holes would pay for all of them on every cut.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "lib/utils/box_tree.h"
#include "lib/utils/geometry.h"
#include "toolkit/box.h"

namespace korvanell {

// The side of a-b that p lies on (+1 left of it in the engine's sense, y up); 0 where it lies
// on the line or so near that rounding could tip the answer.
int certain_side(Point a, Point b, Point p);

class NearbyHoles {
public:
    explicit NearbyHoles(const GeometryView& shape);

    // The shape with only the holes that come within `margin` of the line (or nearer): the shape
    // itself when that is every hole, or when it is not a single polygon with holes. The line
    // meets the same rings in both, so an overlay of it with either gives the same pieces. The
    // view lives until the next call.
    GeometryView near_line(const std::vector<Point>& line, double margin);

    // Where the segment a-b crosses the rings of the shape, in order from a, each point as the
    // overlay of the segment with the shape puts it, so that a cut needs the overlay only when
    // this is empty-handed: a ring touched or run along, a meeting that rounding could tip, two
    // meetings or a meeting and a corner too close to tell apart, or a shape that is not a
    // single polygon.
    std::optional<std::vector<Point>> crossings(Point a, Point b) const;

    // Whether no ring of the shape comes within `margin` of p: false also when that is not
    // known (a shape that is not a single polygon), or when an edge's box comes that near.
    bool clear_of_rings(Point p, double margin) const;
    // Whether no ring's edge has a box that meets `box`: false too when that is not known.
    bool clear_of_rings(const toolkit::Box& box) const;

private:
    struct Edge {
        Point a, b;
    };
    GeometryView shape_;
    // Every ring's edges, the shell's first.
    std::vector<Edge> edges_;
    BoxTree edge_tree_;
    toolkit::Box shell_box_;
    // Which cells of a coarse grid over the shell's box some edge's box reaches into: a small
    // box whose cells none reaches is clear without searching the tree. Empty when unused.
    std::vector<std::uint8_t> cells_;
    std::size_t columns_ = 0, rows_ = 0;
    double cell_width_ = 0, cell_height_ = 0;
    std::size_t column_of(double x) const;
    std::size_t row_of(double y) const;
    bool clear_in_grid(const toolkit::Box& box) const;
    // Room the queries reuse: one object serves one thread.
    mutable std::vector<std::size_t> found_;
    mutable std::vector<std::pair<double, Point>> crossed_;
    std::vector<Point> shell_;
    std::vector<std::vector<Point>> holes_;
    std::vector<toolkit::Box> boxes_;
    // The outlines made so far, by the holes they keep; each copies the shell, so only the
    // latest few are kept.
    std::map<std::vector<std::uint32_t>, Geometry> made_;
};

}  // namespace korvanell
