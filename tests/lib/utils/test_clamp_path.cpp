#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "lib/utils/clamp_path.h"
#include "lib/utils/geometry.h"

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

namespace {

// Concave outlines, holes, parts, collinear corners and a grid: the shapes the outline index must agree on.
std::vector<Geometry> awkward_shapes() {
    std::vector<Geometry> shapes;
    // A comb: deep notches whose reflex corners routes touch and cut across.
    std::vector<Point> comb{{0, 0}, {20, 0}, {20, 10}};
    for (int k = 4; k >= 0; --k) {
        comb.push_back({4.0 * k + 3, 10});
        comb.push_back({4.0 * k + 3, 3});
        comb.push_back({4.0 * k + 1, 3});
        comb.push_back({4.0 * k + 1, 10});
    }
    comb.push_back({0, 10});
    shapes.push_back(Geometry::polygon(comb));
    // A star with two holes.
    std::vector<Point> star;
    for (int k = 0; k < 14; ++k) {
        const double a = 2 * M_PI * k / 14, r = k % 2 ? 4.0 : 9.5;
        star.push_back({10 + r * std::cos(a), 10 + r * std::sin(a)});
    }
    shapes.push_back(
        Geometry::polygon(star, {{{9, 9}, {9, 11}, {11, 11}, {11, 9}}, {{12.5, 10.5}, {13.2, 10.9}, {12.6, 11.2}}}));
    // Two parts of a multipolygon, the second inside the first one's hole, and collinear corners.
    std::vector<Geometry> parts;
    parts.push_back(
        Geometry::polygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 8}, {8, 8}, {8, 5}, {8, 2}}}));
    parts.push_back(Geometry::polygon({{4, 4}, {6, 4}, {6, 6}, {4, 6}}));
    shapes.push_back(Geometry::multi_polygon(std::move(parts)));
    // On a fine grid, far from the origin.
    shapes.push_back(
        Geometry::polygon({{1200, 700}, {1230.3, 705.1}, {1215, 712}, {1231, 730}, {1198.7, 725}, {1210, 715}})
            .set_precision(1e-10));
    // A finely drawn wavy outline with holes, one of them wavy too and one a sliver: the squares
    // about entry and exit points cut such rings between corners, next to them and through them.
    std::vector<Point> wavy;
    for (int k = 0; k < 360; ++k) {
        const double a = 2 * M_PI * k / 360;
        wavy.push_back({50 + 40 * std::cos(a) + 0.8 * std::sin(17 * a), 50 + 40 * std::sin(a)});
    }
    std::vector<Point> round_hole;
    for (int k = 0; k < 90; ++k) {
        const double a = -2 * M_PI * k / 90;
        round_hole.push_back({40 + 6 * std::cos(a) + 0.05 * std::sin(11 * a), 60 + 6 * std::sin(a)});
    }
    shapes.push_back(Geometry::polygon(wavy, {round_hole,
                                              {{60, 30}, {70, 30}, {70, 40}, {60, 40}},
                                              {{30, 30}, {30.05, 30}, {30.05, 40}, {30, 40}}}));
    return shapes;
}

// Random routes of vertices, points on border edges (on them, or just off by a rounding,
// a fraction of the enlargement, or more), stretches along the border, and points anywhere.
class RouteMaker {
public:
    RouteMaker(const Geometry& shape, unsigned seed) : random_(seed) {
        for (const auto& part : shape.parts()) {
            rings_.push_back(part.exterior_ring().coords());
            for (const auto& h : part.interior_rings()) rings_.push_back(h.coords());
        }
        const toolkit::Box b = shape.bounds();
        lo_ = {b.left - 2, b.top - 2};
        hi_ = {b.right + 2, b.bottom + 2};
    }

    std::vector<Point> route() {
        const int kind = pick(10);
        std::vector<Point> r;
        if (kind == 0) {  // along the border, vertex to vertex
            const auto& ring = rings_[pick(rings_.size())];
            const std::size_t i = pick(ring.size() - 1), n = 2 + pick(3);
            for (std::size_t j = 0; j < n; ++j) r.push_back(ring[(i + j) % (ring.size() - 1)]);
        } else if (kind == 1) {  // one point
            r.push_back(point());
        } else if (kind == 2) {  // between points on the border: across holes and bays, or along the border
            const std::size_t n = 2 + pick(3);
            for (std::size_t j = 0; j < n; ++j) r.push_back(border_point());
        } else {
            const std::size_t n = 2 + pick(4);
            for (std::size_t j = 0; j < n; ++j) r.push_back(point());
        }
        return r;
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    double unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }

public:
    // A corner of a ring, or a point on one of its edges.
    Point border_point() {
        const auto& ring = rings_[pick(rings_.size())];
        const std::size_t i = pick(ring.size() - 1);
        return pick(3) == 0 ? ring[i] : ring[i] + (ring[i + 1] - ring[i]) * unit();
    }

private:
    Point point() {
        const auto& ring = rings_[pick(rings_.size())];
        const std::size_t i = pick(ring.size() - 1);
        const Point a = ring[i], b = ring[i + 1];
        switch (pick(4)) {
            case 0: return a;
            case 1:
            case 2: {
                static const double offsets[] = {0, 1e-13, 1e-11, 2e-10, 5e-10, 1e-9, 2e-9, 1e-6, 0.3};
                const double offset = offsets[pick(std::size(offsets))] * (pick(2) ? 1 : -1);
                return a + (b - a) * unit() + (b - a).unit().rotate_left() * offset;
            }
            default: return {lo_.x + (hi_.x - lo_.x) * unit(), lo_.y + (hi_.y - lo_.y) * unit()};
        }
    }

    std::mt19937 random_;
    std::vector<std::vector<Point>> rings_;
    Point lo_, hi_;
};

}  // namespace

// The index's answers against the engine's test on the enlarged shape, and every clamp with
// the index against the engine alone, point for point.
TEST(OutlineIndex, AgreesWithTheEngineOnRandomRoutes) {
    for (const Geometry& shape : awkward_shapes()) {
        SCOPED_TRACE(shape.wkt().substr(0, 60));
        const OutlineIndex index(shape);
        ASSERT_TRUE(index.usable());
        const geos::PreparedGeometry enlarged(shape.buffer(1e-9));
        const PolygonClamp with_index(shape), engine_alone(shape, nullptr);
        RouteMaker maker(shape, 11);
        std::size_t settled = 0, leaving = 0;
        for (int k = 0; k < 600; ++k) {
            const std::vector<Point> route = maker.route();
            SCOPED_TRACE(
                Geometry::line_string(route.size() > 1 ? route : std::vector<Point>{route[0], route[0]}).wkt());
            const Reach reach = index.reach(route);
            if (reach != Reach::Unsure) {
                ++settled;
                const bool contained = route.size() == 1 ? enlarged.contains(Geometry::point(route[0]))
                                                         : enlarged.contains(Geometry::line_string(route));
                ASSERT_EQ(contained, reach == Reach::Within);
            }
            if (route.size() < 2) continue;
            leaving += reach == Reach::Leaves;
            for (double max_len : {0.0, 1.5})
                for (bool check : {true, false}) {
                    ASSERT_EQ(with_index.clamp(route, max_len, check), engine_alone.clamp(route, max_len, check));
                    if (reach == Reach::Leaves) {
                        ASSERT_EQ(with_index.clamp_leaving(route, max_len, check),
                                  engine_alone.clamp_leaving(route, max_len, check));
                    }
                }
        }
        // Most routes are settled without the engine, many of them leaving.
        EXPECT_GT(settled, 480u);
        EXPECT_GT(leaving, 120u);
    }
}

// The border arcs between points on the border, found by the index, against the engine's cut of
// the ring by the squares about the points: the index must settle most of them itself.
TEST(OutlineIndex, FindsTheEnginesBorderArcs) {
    for (const Geometry& shape : awkward_shapes()) {
        SCOPED_TRACE(shape.wkt().substr(0, 60));
        const PolygonClamp with_index(shape), engine_alone(shape, nullptr);
        const OutlineIndex index(shape);
        std::vector<std::uint32_t> holes;
        std::uint32_t ring = 0;
        for (const auto& part : shape.parts()) {
            ++ring;
            for (std::size_t h = 0; h < part.num_interior_rings(); ++h) holes.push_back(ring++);
        }
        RouteMaker maker(shape, 5);
        std::size_t settled = 0;
        std::vector<Point> arc;
        for (int k = 0; k < 400; ++k) {
            // Out of the shape from one border point and back in at another: the clamp goes round.
            const Point exit = maker.border_point(), entry = maker.border_point();
            const std::vector<Point> route{exit + (exit - entry) * 1e-3, exit, entry, entry + (entry - exit) * 1e-3};
            SCOPED_TRACE(Geometry::line_string(route).wkt());
            ASSERT_EQ(with_index.clamp(route), engine_alone.clamp(route));
            settled += index.detour(exit, entry, holes, arc) != OutlineIndex::Detour::Unsure;
        }
        EXPECT_GT(settled, 200u);
    }
}

TEST(OutlineIndex, SettlesRoutesOnTheBorder) {
    // An L with a square hole: reflex corner at (4, 4).
    const Geometry shape =
        Geometry::polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}});
    const OutlineIndex index(shape);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<Point> route;
        Reach reach;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 4}}, Reach::Within},                 // along the outline, corner to corner
        {{{3, 0}, {4, 4}, {0, 7}}, Reach::Within},                   // through the reflex corner
        {{{10, 1.5}, {0, 1.5}}, Reach::Leaves},                      // across the hole
        {{{10, 2}, {0, 2}}, Reach::Within},                          // along its side
        {{{8, 4}, {4, 8}}, Reach::Leaves},                           // across the notch
        {{{2, 1}, {2, 2}, {7, 3.9999999999999996}}, Reach::Within},  // along the hole, then inside
        {{{0.5, 1e-12}, {9.5, -1e-12}, {7, 2}}, Reach::Within},      // a rounding off the outline
        {{{5, -3e-10}, {5, 2}}, Reach::Within},                      // within the enlargement
        {{{5, -5e-9}, {5, 2}}, Reach::Leaves},                       // beyond it
        {{{4, 4}}, Reach::Within},                                   // a corner
        {{{1.5, 1.5}}, Reach::Leaves},                               // in the hole
        // Inside tests whose ray runs along horizontal edges and through corners.
        {{{-1, 2}}, Reach::Leaves},
        {{{3, 4}}, Reach::Within},
        {{{-1, 10}}, Reach::Leaves},
        {{{0.5, 2}, {3, 4}}, Reach::Within},
        {{{11, 2}}, Reach::Leaves},
        {{{5, 11}}, Reach::Leaves},
        {{{3, 3}, {3, 3}}, Reach::Unsure},  // one point over and over
        {{{3, nan}, {3, 3}}, Reach::Unsure},
        {{{3, 3}, {3e6, 3}}, Reach::Unsure},
    };
    for (const Case& c : cases) EXPECT_EQ(index.reach(c.route), c.reach) << Geometry::line_string(c.route).wkt();
    // A crossed outline proves nothing, nor one on a grid so coarse that the enlarged shape is rounded to it.
    EXPECT_FALSE(OutlineIndex(Geometry::polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}})).usable());
    EXPECT_FALSE(OutlineIndex(shape.set_precision(1e-6)).usable());
    EXPECT_TRUE(OutlineIndex(shape.set_precision(1e-10)).usable());
}

// A segment is clear of the border exactly where no edge comes near it, against the engine's
// distance: short segments from points on and near the border of shapes whose edges the index
// finds in a grid, long straight sides that cross many of its cells among them, and long
// segments that it searches otherwise.
TEST(OutlineIndex, ClearOfTheBorderWhereNoEdgeComesNear) {
    std::vector<Geometry> shapes = awkward_shapes();
    // A square with rows of round holes, as drawn fills have them.
    std::vector<std::vector<Point>> holes;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            std::vector<Point> hole;
            for (int k = 0; k < 64; ++k) {
                const double a = -2 * M_PI * k / 64;
                hole.push_back({30 + 60.0 * j + 12 * std::cos(a), 37.5 + 75.0 * i + 12 * std::sin(a)});
            }
            holes.push_back(std::move(hole));
        }
    shapes.push_back(Geometry::polygon({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, holes));
    for (const Geometry& shape : shapes) {
        SCOPED_TRACE(shape.wkt().substr(0, 60));
        const OutlineIndex index(shape);
        const Geometry border = shape.boundary();
        RouteMaker maker(shape, 3);
        std::mt19937 random(7);
        auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(random); };
        std::size_t near = 0, apart = 0;
        for (int k = 0; k < 3000; ++k) {
            static const double offsets[] = {0, 2e-10, 1e-9, 1e-6, 0.05};
            static const double lengths[] = {1e-3, 0.05, 0.5, 3, 40};
            const double turn = 2 * M_PI * unit();
            const Point along{std::cos(turn), std::sin(turn)};
            const Point a = maker.border_point() + along.rotate_left() * offsets[k % std::size(offsets)];
            const Point b = a + along * lengths[(k / std::size(offsets)) % std::size(lengths)];
            const double d = Geometry::line_string({a, b}).distance(border);
            SCOPED_TRACE(Geometry::line_string({a, b}).wkt());
            if (d < 0.3e-9) {
                ++near;
                ASSERT_FALSE(index.clear(a, b));
            } else if (d > 0.6e-9) {
                ++apart;
                ASSERT_TRUE(index.clear(a, b));
            }
        }
        EXPECT_GT(near, 300u);
        EXPECT_GT(apart, 300u);
    }
}

// Where a segment crosses the border, the index places the cuts itself unless another edge comes
// near the crossing: an edge whose box merely covers it, a long slanted one far away, does not
// leave it to the engine. Either way its cuts are the engine's, bit for bit.
TEST(OutlineIndex, PlacesCrossingsThatOnlyAnEdgesBoxCovers) {
    // A square with a triangular hole, whose long slanted side's box covers the other two sides.
    const Geometry shape = Geometry::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{2, 2}, {18, 16}, {2, 16}}});
    const OutlineIndex index(shape);
    const Geometry border = shape.boundary();
    struct Case {
        Point a, b;
        bool settled;
    };
    const Case cases[] = {
        {{1.5, 9.1}, {2.5, 9.6}, true},                 // across the hole's upright side, far from its slanted one
        {{9.1, 15.5}, {9.7, 16.5}, true},               // across its top
        {{1, 10}, {12, 10.5}, true},                    // across the hole, in by one side and out by another
        {{2 - 1e-3, 2}, {2 + 1e-3, 2 + 1e-10}, false},  // through the corner
        {{10, 8.9}, {10.01, 9.2}, true},                // across the slanted side itself
    };
    std::vector<Point> at;
    for (const Case& c : cases) {
        SCOPED_TRACE(Geometry::line_string({c.a, c.b}).wkt());
        const bool settled = index.border_meetings(c.a, c.b, at);
        EXPECT_EQ(settled, c.settled);
        if (!settled) continue;
        std::vector<Point> engine;
        collect_coords(Geometry::line_string({c.a, c.b}).intersection(border), engine);
        const auto order = [](Point l, Point r) { return l.x < r.x || (l.x == r.x && l.y < r.y); };
        std::sort(at.begin(), at.end(), order);
        std::sort(engine.begin(), engine.end(), order);
        EXPECT_EQ(at, engine);
    }
}

// The proofs hold only for the enlarged shape they assume: the engine's may lack a hole of the
// shape, and then a route across that hole is kept whole by the engine, so the index must step aside.
TEST(OutlineIndex, StepsAsideWhenTheEnlargedShapeIsNotTheAssumedOne) {
    const Geometry shape = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 8}, {8, 8}, {8, 2}}});
    const OutlineIndex index(shape);
    EXPECT_TRUE(index.borders(shape.buffer(1e-9)));
    EXPECT_FALSE(index.borders(Geometry::box(0, 0, 10, 10).buffer(1e-9)));  // the hole dropped
    EXPECT_FALSE(index.borders(shape.buffer(1e-7)));                        // too far out
    EXPECT_FALSE(index.borders(shape));                                     // not enlarged
}

// Clamps of copies of a shape on several threads at once, sharing what they build of it, answer
// as a lone clamp of the shape does, point for point.
TEST(ClampOutline, ClampsSharingItOnThreadsAnswerAsALoneClamp) {
    for (const Geometry& shape : awkward_shapes()) {
        SCOPED_TRACE(shape.wkt().substr(0, 60));
        RouteMaker maker(shape, 5);
        std::vector<std::vector<Point>> routes;
        while (routes.size() < 300)
            if (std::vector<Point> r = maker.route(); r.size() >= 2) routes.push_back(std::move(r));
        const PolygonClamp lone(shape);
        std::vector<std::vector<Point>> expected;
        for (const auto& r : routes) expected.push_back(lone.clamp(r, 1.5));

        const ClampOutline shared(shape);
        constexpr std::size_t kThreads = 4;
        std::vector<Geometry> copies;
        for (std::size_t k = 0; k < kThreads; ++k) copies.push_back(shape.detached());
        std::vector<std::vector<std::vector<Point>>> got(kThreads);
        {
            std::vector<std::jthread> threads;
            for (std::size_t k = 0; k < kThreads; ++k)
                threads.emplace_back([&, k] {
                    const PolygonClamp clamp(copies[k], shared);
                    for (const auto& r : routes) got[k].push_back(clamp.clamp(r, 1.5));
                });
        }
        for (std::size_t k = 0; k < kThreads; ++k) EXPECT_EQ(got[k], expected) << "thread " << k;
    }
}
