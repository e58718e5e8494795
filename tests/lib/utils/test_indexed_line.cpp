/*
 * Checks an indexed line against slower references: projection against the engine, and the box
 * search against a plain loop over all segments. Both use the same deliberately awkward line, and
 * the results must match exactly, including the order of the found segments. Very short lines are
 * tested separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lib/utils/indexed_line.h"

using namespace korvanell;

namespace {

// A wavy line with repeated points, a zero-length segment and a loop back over itself, the
// shapes where the nearest segment is ambiguous.
std::vector<Point> awkward_line() {
    std::vector<Point> points;
    for (int i = 0; i <= 400; ++i) points.push_back({i * 0.7, 20.0 * std::sin(i / 15.0) + 0.013 * i});
    // Makes segment 400 a zero-length one. The way back then runs from x = 280 to 70, over ground
    // the first pass already covered.
    points.push_back(points.back());
    for (int i = 0; i <= 100; ++i) points.push_back({280.0 - i * 2.1, 5.0 + 3.0 * std::cos(i / 7.0)});
    points.push_back({points.back().x, points.back().y});
    return points;
}

}  // namespace

TEST(IndexedLine, ProjectionAgreesWithTheEngineToTheLastBit) {
    const std::vector<Point> points = awkward_line();
    const IndexedLine indexed(points);
    const Geometry line = Geometry::line_string(points);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(-20, 300), y(-30, 30);
    std::vector<Point> probes(points.begin(), points.end());  // vertices, where ties happen
    for (int i = 0; i < 2000; ++i) probes.push_back({x(random), y(random)});
    // Points the engine puts on the line: the nearest points of random short rungs.
    for (int i = 0; i < 2000; ++i) {
        const Point a{x(random), y(random)};
        // Index 1 below picks the nearest point on the line, not the one on the rung. Being
        // rounded to doubles, it may lie a hair off its segment.
        const Geometry rung = Geometry::line_string({a, a + Point(0.5, 40)});
        probes.push_back(rung.nearest_points(line)[1]);
    }
    for (const Point& p : probes) {
        const double want = line.project(p);
        const double got = indexed.project(p);
        // Exact equality is intended; a tolerance would hide a different choice between equally
        // near segments.
        ASSERT_EQ(got, want) << p.to_string();
    }
}

TEST(IndexedLine, SegmentsMeetingABoxAreAllAndOnlyThoseWhoseBoxesMeetIt) {
    const std::vector<Point> points = awkward_line();
    const IndexedLine indexed(points);
    // Reused for all boxes, so each search has to discard the previous result. The second box,
    // which meets nothing, would expose leftovers.
    std::vector<std::size_t> found;
    for (const toolkit::Box& box : {toolkit::Box(10, -5, 12, 40), toolkit::Box(-50, -50, -40, -40),
                                    toolkit::Box(100, 4, 100, 4), toolkit::Box(-1000, -1000, 1000, 1000)}) {
        std::vector<std::size_t> want;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            toolkit::Box segment;
            segment.add(points[i]);
            segment.add(points[i + 1]);
            // Touching edges count as meeting, which lets the third box, a single point, find
            // segments.
            if (segment.left <= box.right && box.left <= segment.right && segment.top <= box.bottom &&
                box.top <= segment.bottom)
                want.push_back(i);
        }
        indexed.segments_meeting(box, found);
        EXPECT_EQ(found, want);
    }
    // Consecutive segments become one part each run.
    const std::vector<std::size_t> some{3, 4, 5, 9, 20, 21};
    const Geometry parts = indexed.segments_geometry(some);
    ASSERT_EQ(parts.num_geometries(), 3u);
    // A run of n segments needs n + 1 points: segments 3, 4 and 5 span points 3 to 6. Segment 9
    // alone forms the middle part.
    EXPECT_EQ(parts.geometry_n(0).coords(), (std::vector<Point>{points[3], points[4], points[5], points[6]}));
    EXPECT_EQ(parts.geometry_n(2).coords(), (std::vector<Point>{points[20], points[21], points[22]}));
}

TEST(IndexedLine, ShortLines) {
    EXPECT_EQ(IndexedLine({}).segment_count(), 0u);
    // Filled beforehand to show that the search empties the vector even when the line has no
    // segment.
    std::vector<std::size_t> found{1, 2};
    IndexedLine({{1, 1}}).segments_meeting(toolkit::Box(0, 0, 2, 2), found);
    EXPECT_TRUE(found.empty());
    const IndexedLine two({{0, 0}, {10, 0}});
    // The sideways offset of 3 does not count, and positions beyond either end are clamped to 0
    // and 10.
    EXPECT_EQ(two.project({4, 3}), 4.0);
    EXPECT_EQ(two.project({-4, 3}), 0.0);
    EXPECT_EQ(two.project({14, 3}), 10.0);
}
