#pragma once

// A polyline whose segments are indexed by their bounding boxes, for the questions the
// geometry engine answers by scanning every segment: which segments lie near a point or a
// short line, and how far along the line a point on it lies. A satin column asks these once
// per rung of rails with thousands of points; the index turns each answer from a walk over
// the whole rail into a few box tests.

#include <cstddef>
#include <span>
#include <vector>

#include "lib/utils/geometry.h"
#include "toolkit/box.h"

namespace korvanell {

class IndexedLine {
public:
    explicit IndexedLine(std::vector<Point> points);

    const std::vector<Point>& points() const { return points_; }
    std::size_t segment_count() const { return points_.size() < 2 ? 0 : points_.size() - 1; }

    // The indices i of the segments points[i]-points[i+1] whose bounding boxes meet `box`,
    // ascending, in place of what `out` held.
    void segments_meeting(const toolkit::Box& box, std::vector<std::size_t>& out) const;

    // The given segments (ascending indices) as a multi line string, each run of consecutive
    // segments one part, in the order of the line.
    Geometry segments_geometry(std::span<const std::size_t> segments) const;

    // The distance along the line to the point of the line nearest to `p`: the number the
    // geometry engine's linear projection gives, to the last bit (the same segment wins a
    // tie, and lengths are summed in the same order), so that cuts made with it fall where
    // they always fell.
    double project(Point p) const;

private:
    // Distance of `p` to segment i, and the distance along the line to its nearest point.
    double segment_distance(std::size_t i, Point p) const;
    double segment_measure(std::size_t i, Point p) const;
    double project_among(std::span<const std::size_t> segments, Point p, double& best) const;
    void query(std::size_t level, std::size_t node, const toolkit::Box& box, std::vector<std::size_t>& out) const;

    std::vector<Point> points_;
    std::vector<double> start_;   // distance along the line to the start of each segment
    std::vector<double> length_;  // length of each segment
    // levels_[0] holds the boxes of runs of consecutive segments; each further level the
    // boxes of pairs of the level below. A rail is a continuous curve, so the boxes of
    // neighbouring runs stay small and a query visits few of them.
    std::vector<std::vector<toolkit::Box>> levels_;
};

}  // namespace korvanell
