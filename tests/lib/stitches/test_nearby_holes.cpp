#include "lib/stitches/nearby_holes.h"

#include <cmath>
#include <numbers>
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

}  // namespace
}  // namespace korvanell
