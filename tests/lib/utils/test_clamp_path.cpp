#include <gtest/gtest.h>

#include <time.h>

#include <cmath>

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

TEST(ClampPath, PreparedShapeGivesTheSameAnswers) {
    Geometry shape = Geometry::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{8, 8}, {12, 8}, {12, 12}, {8, 12}}});
    PolygonClamp clamp(shape);
    const std::vector<std::vector<Point>> paths{
        {{2, 10}, {18, 10}},                 // through the hole
        {{5, 2}, {25, 2}, {25, 8}, {5, 8}},  // out and back in
        {{-5, -5}, {-5, 25}},                // wholly outside
        {{1, 1}, {19, 1}},                   // inside
        {{1, 1}},
    };
    for (const auto& path : paths)
        for (double max_len : {0.0, 2.0})
            for (bool check : {true, false})
                EXPECT_EQ(clamp.clamp(path, max_len, check), clamp_path_to_polygon(path, shape, max_len, check));
}

TEST(ClampPath, ManyPathsIntoAFineShapeStayFast) {
    // A 200,000-point circle and 3,000 paths: the shape is prepared once, so a
    // path that stays inside costs one indexed test instead of a copy of the shape.
    std::vector<Point> ring;
    for (int k = 0; k < 200'000; ++k) {
        double a = 2 * M_PI * k / 200'000;
        ring.push_back({500 + 400 * std::cos(a), 500 + 400 * std::sin(a)});
    }
    Geometry circle = Geometry::polygon(ring);
    // The thread's own CPU time: other work on the machine must not fail the test.
    const auto cpu_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    };
    const double started = cpu_seconds();
    PolygonClamp clamp(circle);
    for (int k = 0; k < 3000; ++k) {
        double a = 0.002 * k;
        std::vector<Point> chord{{500 + 390 * std::cos(a), 500 + 390 * std::sin(a)},
                                 {500 + 390 * std::cos(a + 0.2), 500 + 390 * std::sin(a + 0.2)}};
        ASSERT_EQ(clamp.clamp(chord), chord);
    }
    // One that leaves the circle comes back along its border.
    auto out = clamp.clamp({{500, 500}, {1000, 500}, {500, 999}});
    for (const Point& p : out) EXPECT_LE(std::hypot(p.x - 500, p.y - 500), 400 + 1e-6);
    const double seconds = cpu_seconds() - started;
    EXPECT_LT(seconds, 20.0);
}

// Clamps that share enlarged shapes answer exactly as lone ones do, and a
// shape is only shared with an equal one: the nearly equal square below must
// not be clamped with the first one's enlarged shape.
TEST(ClampPath, SharedEnlargedShapesGiveTheSameAnswers) {
    const std::vector<Point> route{{1, 1}, {1, -3}, {9, -3}, {9, 1}};
    const std::vector<Point> along{{0.5, 1e-10}, {9.5, 1e-10}};
    auto answers = [&](const Geometry& shape) {
        PolygonClamp clamp(shape);
        return std::pair{clamp.clamp(route, 2.0), clamp.keeps(Geometry::line_string(along))};
    };
    const Geometry square = Geometry::box(0, 0, 10, 10);
    const Geometry moved = Geometry::box(0, 2e-9, 10, 10);
    const auto lone_square = answers(square), lone_moved = answers(moved);
    ASSERT_NE(lone_square.second, lone_moved.second);
    {
        PolygonClampSharing sharing;
        const Geometry copy = square.clone();
        EXPECT_EQ(answers(square), lone_square);
        EXPECT_EQ(answers(copy), lone_square);
        EXPECT_EQ(answers(moved), lone_moved);
        EXPECT_EQ(answers(copy), lone_square);
    }
    EXPECT_EQ(answers(moved), lone_moved);
}
