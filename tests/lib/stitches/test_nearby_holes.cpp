#include "lib/stitches/nearby_holes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvanell {
namespace {

using geos::Geometry;

// A 300 x 300 square with 4 x 4 round holes of radius 12 (64 points each) on a 70 spacing.
Geometry square_with_holes() {
    std::vector<std::vector<Point>> holes;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            std::vector<Point> ring;
            for (int k = 64; k >= 0; --k) {
                const double a = 2 * std::numbers::pi * (k % 64) / 64;
                ring.push_back({45 + 70 * i + 12 * std::cos(a), 45 + 70 * j + 12 * std::sin(a)});
            }
            holes.push_back(ring);
        }
    return Geometry::polygon({{0, 0}, {300, 0}, {300, 300}, {0, 300}, {0, 0}}, holes);
}

std::size_t holes_of(const GeometryView& g) { return g.num_interior_rings(); }

// Lines cut against the shape with only the holes near them give the same pieces, coordinate
// for coordinate and in the same order, as against the whole shape: through holes, grazing
// one, between them, along a hole's box, diagonal across many, and a polyline that wanders off
// its chord by more than the margin.
TEST(NearbyHolesTest, CutsLikeTheWholeShapeWithFewerHoles) {
    const Geometry shape = square_with_holes();
    NearbyHoles nearby(shape);
    struct Case {
        std::vector<Point> line;
        std::size_t most_holes;  // the reduced shape keeps no more than this
    };
    const std::vector<Case> cases = {
        {{{-5, 45}, {305, 45}}, 4},                       // through a row of holes
        {{{-5, 57}, {305, 57}}, 4},                       // grazing their tops
        {{{-5, 57.5}, {305, 57.5}}, 4},                   // within the margin of them
        {{{-5, 80}, {305, 80}}, 0},                       // between two rows
        {{{10, 10}, {290, 290}}, 4},                      // the diagonal
        {{{30, 40}, {60, 50}}, 1},                        // a short piece into one hole
        {{{100, 100}, {101, 100.5}}, 0},                  // a tiny piece clear of all
        {{{-5, 80}, {150, 45}, {305, 80}}, 16},           // a polyline off its chord
        {{{0, 0}, {1e-9, 300}, {300, 300}}, 16},          // along the border
        {{{-5, 33}, {100, 33}, {200, 33}, {305, 33}}, 4}  // a row of stitches
    };
    for (const auto& c : cases) {
        const GeometryView reduced = nearby.near_line(c.line, 1);
        EXPECT_LE(holes_of(reduced), c.most_holes) << Geometry::line_string(c.line).wkt();
        const Geometry line = Geometry::line_string(c.line);
        EXPECT_EQ(line.intersection(reduced).wkt(), line.intersection(shape).wkt()) << line.wkt();
    }
}

TEST(NearbyHolesTest, ShapesWithoutHolesOrOfManyPartsStayWhole) {
    const Geometry plain = Geometry::box(0, 0, 10, 10);
    NearbyHoles none(plain);
    EXPECT_TRUE(none.near_line({{1, 1}, {2, 2}}, 1).equals_exact(plain));
    std::vector<Geometry> members;
    members.push_back(square_with_holes());
    members.push_back(Geometry::box(400, 0, 410, 10));
    const Geometry parts = Geometry::multi_polygon(std::move(members));
    NearbyHoles many(parts);
    EXPECT_EQ(holes_of(many.near_line({{1, 1}, {2, 2}}, 1).parts().front()), 16u);
}

// The points where the engine's overlay cuts the segment, in order from a.
std::vector<Point> engine_cuts(const GeometryView& shape, Point a, Point b) {
    std::vector<Point> cuts;
    std::vector<GeometryView> pieces;
    const Geometry inside = Geometry::line_string({a, b}).intersection(shape);
    collect_lines(inside, pieces);
    for (const GeometryView& piece : pieces)
        for (const Point& p : piece.coords())
            if (!(p == a) && !(p == b) && std::find(cuts.begin(), cuts.end(), p) == cuts.end()) cuts.push_back(p);
    std::sort(cuts.begin(), cuts.end(), [&](Point p, Point q) { return (p - a) * (b - a) < (q - a) * (b - a); });
    return cuts;
}

// Segments of every direction and length, from short ones near a hole to ones across the whole
// shape, crossing a shell with slanted edges (its ring clipped by the overlay to the segment's
// surroundings, which moves the corners the crossings are computed from) and holes whose
// rings are clipped too: wherever the crossings are given, they are the engine's to the last
// bit, and they are given for all but a few of the segments that stay near the shape.
TEST(NearbyHolesTest, CrossingsAreTheOverlaysOwn) {
    std::vector<std::vector<Point>> holes;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            std::vector<Point> ring;
            for (int k = 48; k >= 0; --k) {
                const double a = 2 * std::numbers::pi * (k % 48) / 48 + 0.1 * i;
                ring.push_back({70 + 80 * i + (9 + 3 * j) * std::cos(a), 60 + 85 * j + 11 * std::sin(a)});
            }
            holes.push_back(ring);
        }
    const std::vector<Geometry> shapes = [&] {
        std::vector<Geometry> out;
        out.push_back(square_with_holes());
        out.push_back(
            Geometry::polygon({{3.7, 1.1}, {301.3, 17.9}, {288.1, 296.3}, {150.2, 250.7}, {9.9, 310.4}, {3.7, 1.1}},
                              holes));
        return out;
    }();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> where(-20, 320), unit(0, 1);
    for (const Geometry& shape : shapes) {
        NearbyHoles nearby(shape);
        int answered = 0, crossing = 0;
        for (int n = 0; n < 1500; ++n) {
            const Point a(where(random), where(random));
            const double length = std::pow(10.0, 3 * unit(random) - 0.5), angle = 2 * std::numbers::pi * unit(random);
            const Point b = a + Point(std::cos(angle), std::sin(angle)) * length;
            const std::vector<Point> engine = engine_cuts(shape, a, b);
            crossing += !engine.empty();
            const auto ours = nearby.crossings(a, b);
            if (!ours) continue;
            ++answered;
            ASSERT_EQ(ours->size(), engine.size()) << Geometry::line_string({a, b}).wkt();
            for (std::size_t i = 0; i < engine.size(); ++i) {
                EXPECT_EQ((*ours)[i].x, engine[i].x);
                EXPECT_EQ((*ours)[i].y, engine[i].y);
            }
        }
        EXPECT_GT(answered, 1200);
        EXPECT_GT(crossing, 200);
    }
}

// Meetings that are not plain crossings are left to the overlay.
TEST(NearbyHolesTest, LeavesTouchesAndCornersToTheOverlay) {
    const Geometry shape = square_with_holes();
    NearbyHoles nearby(shape);
    const std::vector<std::pair<Point, Point>> cases = {
        {{-5, 0}, {305, 0}},     // along the shell
        {{-5, -5}, {10, 10}},    // through a corner
        {{20, 33}, {70, 33}},    // tangent to a hole's lowest point
        {{100, 50}, {300, 50}},  // ending on the shell
        {{57, 45}, {100, 45}},   // starting on a hole
    };
    for (const auto& [a, b] : cases) EXPECT_FALSE(nearby.crossings(a, b)) << Geometry::line_string({a, b}).wkt();
    EXPECT_FALSE(NearbyHoles(Geometry()).crossings({0, 0}, {1, 1}));
}

// Small boxes are answered from a coarse grid before the tree: the answer must be the one
// measuring every edge's box gives, for boxes far from any ring, just touching an edge's box,
// on cell borders, at the shell's sides and reaching past them.
TEST(NearbyHolesTest, ClearOfRingsIsWhatEveryEdgeBoxSays) {
    const Geometry shape = square_with_holes();
    const NearbyHoles nearby(shape);
    std::vector<toolkit::Box> edge_boxes;
    auto add_ring = [&](const std::vector<Point>& ring) {
        for (std::size_t i = 1; i < ring.size(); ++i)
            edge_boxes.emplace_back(ring[i - 1].x, ring[i - 1].y, ring[i].x, ring[i].y);
    };
    add_ring(shape.exterior_ring().coords());
    for (const auto& ring : shape.interior_rings()) add_ring(ring.coords());
    auto clear = [&](const toolkit::Box& box) {
        return std::none_of(edge_boxes.begin(), edge_boxes.end(),
                            [&](const toolkit::Box& e) { return boxes_meet(e, box); });
    };
    std::vector<toolkit::Box> boxes = {
        {150, 150, 150, 150},   {33, 45, 33, 45},        {57, 45, 57.5, 45.2},      {300 / 128.0, 10, 300 / 128.0, 10},
        {0, 150, 0.01, 150.01}, {299.99, 5, 300, 5.001}, {150, 150, 150.02, 300.5}, {-1, -1, -0.5, -0.5},
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-2, 302), size(0, 3);
    for (int i = 0; i < 4000; ++i) {
        const double x = at(random), y = at(random);
        boxes.emplace_back(x, y, x + size(random), y + size(random));
    }
    for (const toolkit::Box& box : boxes) {
        EXPECT_EQ(nearby.clear_of_rings(box), clear(box)) << box.left << " " << box.top;
        const Point p(box.left, box.top);
        EXPECT_EQ(nearby.clear_of_rings(p, 0.05), clear(toolkit::Box(p.x - 0.05, p.y - 0.05, p.x + 0.05, p.y + 0.05)));
    }
}

}  // namespace
}  // namespace korvanell
