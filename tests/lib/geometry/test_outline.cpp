// Outlines of lines widened by a distance, traced on a grid, against the geometry engine's
// exact buffer.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/geometry/geos.h"
#include "lib/geometry/outline.h"

namespace korvanell {
namespace {

using geos::Geometry;

// A tangled walk of `steps` random stitches, as a run of a stitch plan wanders.
std::vector<Point> walk(std::uint64_t seed, int steps, double from = 4, double to = 15) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> points{{0, 0}};
    for (int i = 0; i < steps; ++i) {
        const double length = from + (to - from) * unit(rng), angle = 2 * M_PI * unit(rng);
        points.push_back(points.back() + Point(length * std::cos(angle), length * std::sin(angle)));
    }
    return points;
}

// Rows back and forth, as a fill is stitched: `rows` rows `spacing` apart, `width` wide.
std::vector<Point> rows(int count, double spacing, double width) {
    std::vector<Point> points;
    for (int r = 0; r < count; ++r) {
        const double y = r * spacing;
        for (double x = 0; x <= width; x += 7) points.emplace_back(r % 2 ? width - x : x, y);
    }
    return points;
}

Geometry lines_geometry(const std::vector<std::vector<Point>>& lines) {
    std::vector<Geometry> parts;
    for (const auto& line : lines)
        parts.push_back(Geometry::line_string(line.size() == 1 ? std::vector{line[0], line[0]} : line));
    return Geometry::multi_line_string(std::move(parts));
}

// The exact area within the distance, with its holes filled.
Geometry exact_filled(const std::vector<std::vector<Point>>& lines, double distance) {
    const Geometry buffer = lines_geometry(lines).buffer(distance);
    std::vector<Geometry> filled;
    for (const geos::GeometryView& part : buffer.parts())
        filled.push_back(Geometry::polygon_from_rings(part.exterior_ring().clone()));
    return geos::unary_union(std::move(filled));
}

TEST(TracedOutline, FollowsTheExactOutsideOfTheLines) {
    const double d = 10;
    struct Case {
        std::string name;
        std::vector<std::vector<Point>> lines;
        std::size_t rings;
    } cases[] = {
        {"a short walk", {walk(1, 20)}, 1},
        {"a long tangled walk", {walk(2, 600)}, 1},
        {"a fill's rows", {rows(60, 1.5, 120)}, 1},
        // The square's inside is a hole of the area, filled in the outline.
        {"a closed square", {{{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0}}}, 1},
        {"two lines far apart", {{{0, 0}, {50, 10}}, {{200, 0}, {260, 30}, {240, 90}}}, 2},
        {"a single point", {{{5, 5}}}, 1},
        {"lines crossing at a point", {{{0, 0}, {100, 100}}, {{0, 100}, {100, 0}}}, 1},
        // A part in another's hole is a part of its own, as the engine's buffer has it.
        {"a line in a closed square's hole",
         {{{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 0}}, {{90, 100}, {110, 100}}},
         2},
    };
    for (const Case& c : cases) {
        const std::vector<std::vector<Point>> rings = traced_outlines(c.lines, d);
        ASSERT_EQ(rings.size(), c.rings) << c.name;
        std::vector<Geometry> polygons;
        const Geometry lines = lines_geometry(c.lines);
        for (const auto& ring : rings) {
            ASSERT_GE(ring.size(), 4u) << c.name;
            EXPECT_EQ(ring.front(), ring.back()) << c.name;
            // Every corner lies on the boundary to within half a step of the grid (a tenth of the
            // distance), most much closer; concave corners are cut a little.
            for (const Point& p : ring) {
                const double from_lines = lines.distance(Geometry::point(p));
                EXPECT_NEAR(from_lines, d, d / 10) << c.name << " at " << p.x << "," << p.y;
            }
            polygons.push_back(Geometry::polygon(ring));
        }
        // The same area as the exact outline, to within a hundredth.
        const Geometry traced = geos::unary_union(std::move(polygons));
        const Geometry exact = exact_filled(c.lines, d);
        EXPECT_LT(traced.sym_difference(exact).area(), 0.01 * exact.area()) << c.name;
    }
}

TEST(TracedOutline, BoundedGridStaysWholeAndOutside) {
    // A line far longer than the grid allows at a fifth of the distance: the step grows, and
    // the outline is traced at least a step from the line, never through it.
    const std::vector<std::vector<Point>> lines = {walk(3, 400, 100, 400)};
    const double d = 0.1;
    const std::vector<std::vector<Point>> rings = traced_outlines(lines, d, 1 << 12);
    ASSERT_EQ(rings.size(), 1u);
    const Geometry polygon = Geometry::polygon(rings[0]);
    EXPECT_TRUE(polygon.covers(lines_geometry(lines)));
}

TEST(TracedOutline, CostsTheLinesSurroundingsNotTheirBox) {
    // Short lines a hundred thousand units apart, and a long one across a large box: the grid
    // visits the points near the lines only, so it stays fine (a fifth of the distance) within a
    // budget that a grid over the whole box would have to spread over steps of hundreds of units.
    const double d = 10;
    const std::vector<std::vector<std::vector<Point>>> cases = {
        {{{0, 0}, {30, 10}}, {{100000, 100000}, {100030, 100010}}},
        {{{0, 0}, {3000, 3000}}},
        {walk(4, 300), {{50000, 0}, {50010, 5}}},
    };
    for (const auto& lines : cases) {
        const std::size_t before = traced_grid_points();
        const std::vector<std::vector<Point>> rings = traced_outlines(lines, d, 1 << 18);
        EXPECT_LT(traced_grid_points() - before, std::size_t{1} << 18);
        ASSERT_EQ(rings.size(), lines.size());
        const Geometry geometry = lines_geometry(lines);
        for (const auto& ring : rings)
            for (const Point& p : ring) EXPECT_NEAR(geometry.distance(Geometry::point(p)), d, d / 10);
    }
}

TEST(TracedOutline, AShortLineFollowedRoundIsTheMarchedOutline) {
    // The outline of one short line is followed round it, and with another line the grid is
    // marched: a point far below and right of it leaves the same grid round the line, so its
    // part's ring is the same points in the same order, to the last bit.
    std::vector<std::vector<Point>> cases = {
        {{0, 0}, {30, 10}},
        {{5, 5}},
        {{0, 0}, {0, 0}, {12.5, -3.25}},
        {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}},  // a closed square, its hole left out
        {{0, 0}, {30, 30}, {30, 0}, {0, 30}},          // crossing itself
        walk(6, 16, 2, 12),
        walk(7, 8, 0.5, 30),
    };
    for (double d : {10.0, 0.1}) {
        for (const auto& line : cases) {
            std::vector<Point> scaled;
            for (const Point& p : line) scaled.push_back(Point(1234.5, -77.25) + p * (d / 10));
            const std::vector<std::vector<Point>> alone = traced_outlines({scaled}, d);
            double right = -1e300, bottom = -1e300;
            for (const Point& p : scaled) right = std::max(right, p.x), bottom = std::max(bottom, p.y);
            const std::vector<std::vector<Point>> beside =
                traced_outlines({scaled, {Point(right, bottom) + Point(1000, 1000) * d}}, d);
            ASSERT_EQ(alone.size(), 1u);
            ASSERT_EQ(beside.size(), 2u);
            const std::vector<Point>& marched = beside[0].front().x < right + 100 * d ? beside[0] : beside[1];
            // The same round from another start (a point may repeat where a grid point lies at
            // the distance).
            std::vector<Point> followed(alone[0].begin(), alone[0].end() - 1),
                expected(marched.begin(), marched.end() - 1);
            ASSERT_EQ(followed.size(), expected.size()) << d;
            bool same = false;
            for (std::size_t start = 0; start < followed.size() && !same; ++start) {
                same = std::equal(followed.begin() + start, followed.end(), expected.begin()) &&
                       std::equal(followed.begin(), followed.begin() + start, expected.end() - start);
            }
            EXPECT_TRUE(same) << d << ", line of " << line.size() << " points";
        }
    }
}

TEST(TracedOutline, NothingToTrace) {
    const std::vector<std::vector<Point>> line = {{{0, 0}, {10, 0}}};
    EXPECT_TRUE(traced_outlines({}, 10).empty());
    EXPECT_TRUE(traced_outlines({{}}, 10).empty());
    EXPECT_TRUE(traced_outlines(line, 0).empty());
    EXPECT_TRUE(traced_outlines(line, -1).empty());
    EXPECT_TRUE(traced_outlines(line, NAN).empty());
    EXPECT_TRUE(traced_outlines({{{0, 0}, {NAN, 3}}}, 10).empty());
    EXPECT_TRUE(traced_outlines({{{0, 0}, {INFINITY, 3}}}, 10).empty());
}

}  // namespace
}  // namespace korvanell
