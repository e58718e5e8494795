#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/stitches/offset_rows.h"
#include "tests/lib/stitches/shapes.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::square;

const Point kCentre(50, 50);

OffsetLine circle(Point c, double r, int segments = 64) {
    OffsetLine pts;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    pts.push_back(pts.front());
    return pts;
}

OffsetLine horizontal(double y) { return {{-10, y}, {110, y}}; }

double distance_to(const std::vector<OffsetLine>& lines, Point p) {
    double best = INFINITY;
    for (const auto& line : lines) best = std::min(best, Geometry::line_string(line).distance(Geometry::point(p)));
    return best;
}

bool is_closed(const OffsetLine& l) { return l.size() > 2 && l.front() == l.back(); }

TEST(OffsetRows, RowsThatAllReachTheExteriorComeBackUnchangedAndInOrder) {
    const std::vector<OffsetLine> rows{horizontal(30), horizontal(10), circle(kCentre, 60), horizontal(90)};
    EXPECT_EQ(connect_offset_lines(square(), rows, 10, false, 3), rows);
}

TEST(OffsetRows, RingsAroundAGuideJoinInnermostIntoOutermostAndSpliceIntoAnOutlineRow) {
    // The rings of a buffer around the centre, inside the square; open rows above and below.
    const std::vector<OffsetLine> rows{horizontal(10),      horizontal(30), circle(kCentre, 5),
                                       circle(kCentre, 15), horizontal(70), horizontal(90)};
    const auto joined = connect_offset_lines(square(), rows, 10, false, 3);
    ASSERT_EQ(joined.size(), 4u);
    for (const auto& row : joined) EXPECT_FALSE(is_closed(row));
    // Both rings are still sewn (but for the short stretches where they were cut open to join).
    for (double r : {5.0, 15.0}) {
        int near = 0;
        const OffsetLine ring = circle(kCentre, r);
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) near += distance_to(joined, ring[i]) < 0.5;
        EXPECT_GT(near, 40) << r;
    }
    // The outermost ring was spliced into the row at y = 30, one spacing from it.
    const auto& spliced = joined[1];
    EXPECT_EQ(spliced.front(), Point(-10, 30));
    EXPECT_EQ(spliced.back(), Point(110, 30));
    EXPECT_GT(Geometry::line_string(spliced).length(), 120 + 2 * std::numbers::pi * 20 - 40);
    EXPECT_EQ(joined[0], horizontal(10));
    EXPECT_EQ(joined[3], horizontal(90));
}

TEST(OffsetRows, ARingNoRowPassesNearIsNotSewn) {
    const std::vector<OffsetLine> rows{horizontal(5), circle(kCentre, 10), horizontal(95)};
    const auto joined = connect_offset_lines(square(), rows, 4, false, 3);
    EXPECT_EQ(joined, (std::vector<OffsetLine>{horizontal(5), horizontal(95)}));
}

TEST(OffsetRows, SkipLastDropsTheFirstAndLastPointOfAJoinedInnerRing) {
    const OffsetLine inner = circle(kCentre, 5), outer = circle(kCentre, 12);
    auto inner_points = [&](const OffsetLine& ring) {
        OffsetLine out;
        for (const Point& p : ring)
            if (p.distance(kCentre) < 8) out.push_back(p);
        return out;
    };
    const auto whole = detail::_connect_linearrings(inner, outer, 6, 9, false, 1);
    const auto skipped = detail::_connect_linearrings(inner, outer, 6, 9, true, 1);
    ASSERT_TRUE(whole && skipped);
    const OffsetLine a = inner_points(*whole), b = inner_points(*skipped);
    ASSERT_GT(a.size(), 10u);
    ASSERT_GT(b.size(), 10u);
    // The inner part starts and ends one short stitch later and earlier than without skipping.
    EXPECT_GT(a.front().distance(b.front()), 1e-6);
    EXPECT_LE(a.front().distance(b.front()), 1 + 1e-9);
    EXPECT_GT(a.back().distance(b.back()), 1e-6);
    EXPECT_LE(a.back().distance(b.back()), 1 + 1e-9);
    for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LE(b[i - 1].distance(b[i]), 1 + 1e-9);
    // Rings too far apart do not join.
    EXPECT_FALSE(detail::_connect_linearrings(circle(kCentre, 5), circle(kCentre, 40), 6, 9, false, 1));
}

TEST(OffsetRows, RejoiningTwoLinesTurnsAtTheirClosestPoints) {
    const OffsetLine a{{0, 0}, {100, 0}}, b{{50, 3}, {50, 50}};
    const auto [first, second] = detail::_connect_linestrings(a, b, 10);
    // A up to the closest place, then back along B to its start; the rest of A from its end
    // back to one spacing past that place, then B from one spacing on.
    EXPECT_EQ(first, (OffsetLine{{0, 0}, {50, 0}, {50, 3}}));
    EXPECT_EQ(second, (OffsetLine{{100, 0}, {60, 0}, {50, 13}, {50, 50}}));
}

}  // namespace
