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

#include <atomic>
#include <cstdint>
#include <memory>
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
    ~OutlineDistance();
    OutlineDistance(const OutlineDistance&) = delete;
    OutlineDistance& operator=(const OutlineDistance&) = delete;

    // The least distance between the polyline through `pts` and the outline;
    // infinity when either has no points. A single point is measured as a point.
    double distance(std::span<const Point> pts) const;
    // The same, for lines measured one after another: `hint` (npos at first) keeps the
    // outline segment nearest the last line, whose distance to this one bounds the search
    // from its start. Neighbouring lines mostly share their nearest segment.
    double distance(std::span<const Point> pts, std::size_t& hint) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    struct Segment;
    struct Near;
    // `which` becomes the segment whose distance is the least found, where one below `best` is.
    double nearest(Point a, Point b, double best, std::size_t& which) const;
    // The same, from the lists of the grid's cells that the segment's box meets where they are few.
    double nearest_by_cells(Point a, Point b, double best, std::size_t& which) const;
    // The segments that may be nearest to some point of cell `index`, worked out on first use.
    std::span<const Near> cell(std::size_t index) const;
    // A segment is ruled out only when its bound is clearly above the best distance so far:
    // the bound and the distances are rounded separately, and a segment at a tie must not be
    // lost to a bound rounded the other way. The margin dwarfs the rounding of either.
    double limit_above(double best, Point a, Point b) const;

    // In the tree's leaf order: a leaf's `first` and `count` are positions in it.
    std::vector<Segment> segments_;
    BoxTree tree_;
    double scale_ = 1;  // the largest coordinate of the outline, at least 1

    // A grid over the outline's box. Most lines lie within a cell or two, and a cell lists the
    // few segments that can be nearest to anything in it: the tree's boxes around the nearest
    // segment mostly overlap the line's neighbourhood and would be opened for every line.
    Box grid_;
    double cell_size_ = 0;
    std::size_t columns_ = 0, rows_ = 0;
    // A cell's list is made by whichever thread needs it first; threads that make it at once
    // keep the first one published.
    std::unique_ptr<std::atomic<void*>[]> cells_;
};

}  // namespace korvanell
