#pragma once

// How far lines lie from an outline, for many lines measured against one outline.
//
// A fill weighs each of its thousands of travel lines by the line's distance to
// the shape's (simplified) outline. The segments of the outline are indexed once,
// as plain values that any number of threads may read, and each line's distance
// is the least distance between one of its segments and one of the outline's.
// Segment to segment and point to segment distances are computed with the
// geometry engine's own formulas, so the figures agree to the last bit with the
// engine's distance between the two geometries.

#include <cstdint>
#include <span>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/utils/box_tree.h"

namespace korvanell {

namespace segment_distance {
// The distance from p to the nearest point of segment ab.
double point_to_segment(Point p, Point a, Point b);
// The least distance between segment ab and segment cd, 0 where they meet.
double segment_to_segment(Point a, Point b, Point c, Point d);
}  // namespace segment_distance

class OutlineDistance {
public:
    // `lineal`: a line string, a linear ring or a collection of them (an empty
    // geometry has no segments: every distance to it is infinite).
    explicit OutlineDistance(const geos::GeometryView& lineal);

    // The least distance between the polyline through `pts` and the outline;
    // infinity when either has no points. A single point is measured as a point.
    double distance(std::span<const Point> pts) const;
    // The same, for lines measured one after another: `hint` (npos at first) keeps the
    // outline segment nearest the last line, whose distance to this one bounds the search
    // from its start. Neighbouring lines mostly share their nearest segment.
    double distance(std::span<const Point> pts, std::size_t& hint) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    struct Segment {
        Point a, b;
    };
    // `which` becomes the segment whose distance is the least found, where one below `best` is.
    double nearest(Point a, Point b, double best, std::size_t& which) const;

    // In the tree's leaf order: a leaf's `first` and `count` are positions in it.
    std::vector<Segment> segments_;
    BoxTree tree_;
};

}  // namespace korvanell
