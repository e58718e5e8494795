#include <gtest/gtest.h>

#include "lib/utils/clamp_path.h"

using namespace korvanell;
using geos::Geometry;

namespace {

void expect_near(const std::vector<Point>& got, const std::vector<Point>& want, double tol = 1e-6) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
    }
}

bool inside_or_on(const Geometry& shape, Point p) { return shape.buffer(1e-6).contains(Geometry::point(p)); }

}  // namespace

TEST(ClampPath, InsidePathsComeBackUnchanged) {
    Geometry square = Geometry::box(0, 0, 10, 10);
    std::vector<Point> path{{1, 1}, {9, 1}, {9, 9}};
    EXPECT_EQ(clamp_path_to_polygon(path, square, 2.0), path);
    EXPECT_EQ(clamp_path_to_polygon({{1, 1}}, square), (std::vector<Point>{{1, 1}}));
}

TEST(ClampPath, OutsideStretchFollowsTheShorterBorderArc) {
    Geometry square = Geometry::box(0, 0, 10, 10);
    auto out = clamp_path_to_polygon({{5, 2}, {15, 2}, {15, 8}, {5, 8}}, square);
    expect_near(out, {{5, 2}, {10, 2}, {10, 7.99}, {5, 8}});

    // Entering and leaving: starts at the first entry, ends at the last exit.
    expect_near(clamp_path_to_polygon({{-5, 5}, {5, 5}, {5, 15}}, square), {{0, 5}, {5, 5}, {5, 10}});

    // Touching the border from inside needs no detour.
    expect_near(clamp_path_to_polygon({{5, 5}, {10, 5}, {5, 6}}, square), {{5, 5}, {10, 5}, {5, 6}});
}

TEST(ClampPath, CrossingAHoleFollowsTheHole) {
    Geometry shape = Geometry::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{8, 8}, {12, 8}, {12, 12}, {8, 12}}});
    auto out = clamp_path_to_polygon({{2, 10}, {18, 10}}, shape);
    EXPECT_EQ(out.front(), Point(2, 10));
    EXPECT_EQ(out.back(), Point(18, 10));
    for (const Point& p : out) {
        EXPECT_TRUE(inside_or_on(shape, p)) << p.to_string();
        EXPECT_TRUE(p.x <= 8 + 1e-9 || p.x >= 12 - 1e-9 || std::abs(p.y - 8) < 1e-9 || std::abs(p.y - 12) < 1e-9)
            << p.to_string();
    }
    EXPECT_GE(out.size(), 5u);  // went round two corners of the hole
}

TEST(ClampPath, DensifiesKeptPieces) {
    Geometry square = Geometry::box(0, 0, 10, 10);
    auto out = clamp_path_to_polygon({{5, 2}, {15, 2}, {15, 8}, {5, 8}}, square, 2.0);
    // Joints between a piece and a border arc may add the 0.01 px gap around entry and exit.
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].distance(out[i]), 2.0 + 0.02);
    EXPECT_GT(out.size(), 8u);
    for (const Point& p : out) EXPECT_TRUE(inside_or_on(square, p));
}

TEST(ClampPath, PathWhollyOutsideFollowsTheBorder) {
    Geometry square = Geometry::box(0, 0, 10, 10);
    auto out = clamp_path_to_polygon({{12, 2}, {15, 5}, {12, 8}}, square);
    expect_near(out, {{10, 2.01}, {10, 7.99}});
    auto back = clamp_path_to_polygon({{12, 8}, {15, 5}, {12, 2}}, square);
    expect_near(back, {{10, 7.99}, {10, 2.01}});  // from the first end towards the last
}

