#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "lib/stitches/circular_fill.h"
#include "lib/stitches/contour_fill.h"
#include "lib/utils/geometry.h"
#include "tests/lib/stitches/shapes.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::disc;

constexpr double kSpacing = 2;

struct FillRun {
    double row_spacing = kSpacing;
    std::optional<double> end_row_spacing;
    std::vector<int> bean{0};
    long long repeats = 1;
    std::optional<Point> start, end;
};

std::vector<Stitch> fill(const Geometry& shape, Point target, const FillRun& r = {}) {
    CircularFillParams p;
    p.row_spacing = r.row_spacing;
    p.end_row_spacing = r.end_row_spacing;
    p.running_stitch_length = 3;
    p.running_stitch_tolerance = 0.2;
    p.random_seed = "seed";
    p.bean_stitch_repeats = r.bean;
    p.repeats = r.repeats;
    p.target = target;
    return circular_fill(shape, p, r.start, r.end);
}

std::size_t travel_count(const std::vector<Stitch>& stitches) {
    return static_cast<std::size_t>(
        std::count_if(stitches.begin(), stitches.end(), [](const Stitch& s) { return s.has_tag("travel"); }));
}

void expect_inside(const std::vector<Stitch>& stitches, const Geometry& shape, double tolerance) {
    const Geometry grown = shape.buffer(tolerance);
    for (const Stitch& s : stitches) ASSERT_TRUE(grown.covers(Geometry::point(s.x, s.y))) << s.x << "," << s.y;
}

TEST(CircularFill, AShapeWithinOneSpacingOfTheTargetGetsOneFullCircle) {
    const Geometry small = Geometry::box(-0.5, -0.5, 0.5, 0.5);
    const auto stitches = fill(small, {0, 0});
    ASSERT_GT(stitches.size(), 3u);
    for (const Stitch& s : stitches) EXPECT_NEAR(Point(s.x, s.y).length(), kSpacing, 0.05);
    EXPECT_LT(Point(stitches.front()).distance(stitches.back()), 1e-6);
}

TEST(CircularFill, ADiscAroundTheTargetIsOnePieceWithLeadsAlongTheOutline) {
    const Geometry shape = disc({0, 0}, 30, 512);
    FillRun r;
    r.start = Point(-30, 0);
    r.end = Point(30, 0);
    const auto stitches = fill(shape, {0, 0}, r);
    ASSERT_GT(stitches.size(), 100u);
    EXPECT_EQ(travel_count(stitches), 0u);
    expect_inside(stitches, shape, 0.2);
    EXPECT_LT(Point(stitches.front()).distance(*r.start), 0.5);
    EXPECT_LT(Point(stitches.back()).distance(*r.end), 0.5);
}

TEST(CircularFill, ASquareAroundTheTargetIsCutIntoRoutedPieces) {
    const Geometry shape = Geometry::box(-25, -25, 25, 25);
    const auto stitches = fill(shape, {0, 0});
    ASSERT_GT(stitches.size(), 100u);
    EXPECT_GT(travel_count(stitches), 0u);
    expect_inside(stitches, shape, 0.2);
    // The corners are reached.
    for (Point corner : {Point(-24, -24), Point(24, -24), Point(24, 24), Point(-24, 24)}) {
        double nearest = INFINITY;
        for (const Stitch& s : stitches) nearest = std::min(nearest, corner.distance(s));
        EXPECT_LT(nearest, 2 * kSpacing);
    }
}

TEST(CircularFill, ATargetOutsideTheShapeSewsOnlyTheArcsInside) {
    const Geometry shape = Geometry::box(40, -10, 60, 10);
    const auto stitches = fill(shape, {0, 0});
    ASSERT_GT(stitches.size(), 50u);
    expect_inside(stitches, shape, 0.2);
    // The ring nearest the target is sewn too.
    double nearest = INFINITY;
    for (const Stitch& s : stitches) nearest = std::min(nearest, Point(s).length());
    EXPECT_LT(nearest, 40 + 2 * kSpacing);
}

TEST(CircularFill, RadiiGrowByTheRowSpacingOrWidenTowardsTheEndSpacing) {
    const auto even = detail::circle_radii(1, std::nullopt, 20);
    ASSERT_GT(even.size(), 20u);
    EXPECT_DOUBLE_EQ(even[0], 0.1);
    for (std::size_t i = 2; i < even.size(); ++i) EXPECT_NEAR(even[i] - even[i - 1], 1, 1e-9);
    EXPECT_GE(even.back() + 1, 22);

    const auto widening = detail::circle_radii(1, 2, 40);
    const double inner_gap = widening[2] - widening[1];
    std::size_t at_reach = 0;
    while (widening[at_reach] < 40) ++at_reach;
    const double outer_gap = widening[at_reach] - widening[at_reach - 1];
    EXPECT_NEAR(outer_gap / inner_gap, 2, 0.1);
    // Narrowing is bounded by the narrower end, however far past the reach.
    const auto narrowing = detail::circle_radii(2, 0.5, 10);
    for (std::size_t i = 2; i < narrowing.size(); ++i) EXPECT_GE(narrowing[i] - narrowing[i - 1], 0.5 - 1e-9);
}

TEST(CircularFill, CircleRingsAreTheEnginesPointBuffersBitForBit) {
    // Radii from the innermost 0.1 px to far past any design, centres off the origin and far
    // out, where the sums round; a single differing bit would move stitches.
    const Point centres[] = {{0, 0}, {-0.0, 0.0}, {12.345, -67.89}, {-1e5 / 3, 2e5 / 7}, {1e7 + 0.1, -3e6 - 0.7}};
    for (const Point c : centres) {
        for (double r = 0.1; r < 5e4; r = r * 1.37 + 0.013) {
            const Geometry round = Geometry::point(c).buffer(r, 16);
            const std::vector<Point> engine = round.exterior_ring().coords();
            const std::vector<Point> ours = detail::circle_ring(c, r);
            ASSERT_EQ(ours.size(), engine.size()) << "centre " << c.x << "," << c.y << " radius " << r;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(ours[i].x), std::bit_cast<std::uint64_t>(engine[i].x)) << r;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(ours[i].y), std::bit_cast<std::uint64_t>(engine[i].y)) << r;
            }
        }
    }
}

TEST(CircularFill, BeanStitchLeavesTravelAloneAndRepeatsDouble) {
    const Geometry shape = Geometry::box(-15, -15, 15, 15);
    const auto once = fill(shape, {0, 0});
    FillRun beaned;
    beaned.bean = {1};
    const auto bean = fill(shape, {0, 0}, beaned);
    EXPECT_GT(bean.size(), once.size() + 2 * (once.size() - travel_count(once)) - 4);
    // Travel runs on: a travel stitch is never followed by a step back to the one before.
    for (std::size_t i = 2; i < bean.size(); ++i)
        if (bean[i].has_tag("travel") && bean[i - 1].has_tag("travel")) {
            EXPECT_NE(Point(bean[i]), Point(bean[i - 2])) << i;
        }

    for (long long repeats : {2, 3}) {
        FillRun r;
        r.repeats = repeats;
        const auto repeated = fill(shape, {0, 0}, r);
        ASSERT_EQ(repeated.size(), once.size() << (repeats - 1));
        // The second pass runs backwards.
        EXPECT_EQ(Point(repeated[once.size()]), Point(once.back()));
    }
}

TEST(CircularFill, BadInputGivesNothingOrTheFallbackWithoutCrashing) {
    EXPECT_TRUE(fill(Geometry::empty(geos::GeomType::Polygon), {0, 0}).empty());
    FillRun zero;
    zero.row_spacing = 0;
    EXPECT_TRUE(fill(Geometry::box(0, 0, 10, 10), {5, 5}, zero).empty());
    FillRun nan;
    nan.row_spacing = NAN;
    EXPECT_TRUE(fill(Geometry::box(0, 0, 10, 10), {5, 5}, nan).empty());
    // A sliver: whatever comes out stays near it.
    const Geometry sliver = Geometry::box(0, 0, 30, 1e-3);
    const auto stitches = fill(sliver, {15, 0});
    expect_inside(stitches, sliver, kSpacing + 0.2);
}

TEST(ClipPath, PiecesInsideComeInPathOrderAndTheBorderCountsAsInside) {
    const Geometry square = Geometry::box(0, 0, 10, 10);
    struct Case {
        const char* name;
        std::vector<Point> path;
        std::vector<std::vector<Point>> pieces;
    } cases[] = {
        {"through", {{-5, 5}, {15, 5}}, {{{0, 5}, {10, 5}}}},
        {"in and out twice", {{-5, 2}, {15, 2}, {15, 8}, {-5, 8}}, {{{0, 2}, {10, 2}}, {{10, 8}, {0, 8}}}},
        {"along the border", {{-5, 0}, {15, 0}}, {{{0, 0}, {10, 0}}}},
        {"outside", {{-5, -5}, {-1, 20}}, {}},
        {"inside", {{1, 1}, {2, 2}, {3, 1}}, {{{1, 1}, {2, 2}, {3, 1}}}},
    };
    // One clipper cuts every path of the table in turn, each as a fresh cut would.
    detail::ShapeClipper clipper(square);
    for (const auto& c : cases) {
        const auto pieces = detail::clip_path_to_shape(c.path, square);
        EXPECT_EQ(clipper.clip(c.path), pieces) << c.name;
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_EQ(pieces[i].size(), c.pieces[i].size()) << c.name;
            for (std::size_t k = 0; k < pieces[i].size(); ++k)
                EXPECT_LT(pieces[i][k].distance(c.pieces[i][k]), 1e-9) << c.name;
        }
    }
    // A dip out of the shape cuts the line unless it stays within the grazing distance.
    const std::vector<Point> dip{{1, 5}, {5, -0.1}, {9, 5}};
    EXPECT_EQ(detail::clip_path_to_shape(dip, square).size(), 2u);
    ASSERT_EQ(detail::clip_path_to_shape(dip, square, 0.2).size(), 1u);
    EXPECT_EQ(detail::clip_path_to_shape(dip, square, 0.2).front().back(), Point(9, 5));
    EXPECT_EQ(detail::clip_path_to_shape(dip, square, 0.05).size(), 2u);
    EXPECT_EQ(clipper.clip(dip, 0.2), detail::clip_path_to_shape(dip, square, 0.2));
    EXPECT_EQ(clipper.clip(dip), detail::clip_path_to_shape(dip, square));
    // A hole splits a line too.
    const Geometry ring = Geometry::polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}},
                                            {{{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}});
    EXPECT_EQ(detail::clip_path_to_shape({{-5, 15}, {35, 15}}, ring).size(), 2u);
    // Dips into a hole are measured from the hole's border; a dip exactly as deep as the grazing distance
    // does not cut.
    const struct {
        const Geometry* shape;
        std::vector<Point> path;
        double graze;
        std::size_t pieces;
    } dips[] = {
        {&square, {{1, 5}, {5, -0.25}, {9, 5}}, 0.25, 1},
        {&square, {{1, 5}, {5, -0.25}, {9, 5}}, 0.2, 2},
        {&ring, {{5, 9}, {15, 10.1}, {25, 9}}, 0.2, 1},
        {&ring, {{5, 9}, {15, 10.1}, {25, 9}}, 0.05, 2},
    };
    for (const auto& d : dips) EXPECT_EQ(detail::clip_path_to_shape(d.path, *d.shape, d.graze).size(), d.pieces);
}

// Whether a dip out of the shape cuts the path follows the engine's distance from its deepest
// point, on outlines of many segments and grazing distances that reach across several of the
// border's cells, into holes with a repeated vertex, and past the outline of the second polygon.
TEST(ClipPath, ADipCutsWhereTheEngineFindsItDeeperThanTheGrazingDistance) {
    const Geometry round = disc({0, 0}, 200, 256);
    const Geometry ring = round.difference(disc({0, 0}, 100, 256));
    const Geometry pair = Geometry::from_wkt(
        "MULTIPOLYGON(((0 0, 100 0, 100 100, 0 100, 0 0), (40 40, 60 40, 60 40, 60 60, 40 60, 40 40)),"
        " ((150 0, 250 0, 250 100, 150 100, 150 0)))");
    struct Dip {
        const Geometry* shape;
        Point from, deepest, to;  // from and to inside, deepest outside
    };
    std::vector<Dip> dips;
    for (int k = 0; k < 12; ++k) {
        const double angle = 0.37 * k + 0.1;
        const Point u(std::cos(angle), std::sin(angle));
        auto at = [&](double radius, double turn) {
            return Point(radius * std::cos(angle + turn), radius * std::sin(angle + turn));
        };
        for (double depth : {0.1, 0.18, 0.22, 0.5, 0.9, 1.1, 27.0, 33.0, 70.0}) {
            dips.push_back({&round, at(190, -0.05), u * (200 + depth), at(190, 0.05)});
            dips.push_back({&ring, at(110, -0.05), u * (100 - std::min(depth, 90.0)), at(110, 0.05)});
        }
    }
    // The hole is 20 wide and the polygons 50 apart: no dip reaches past them.
    for (double depth : {0.1, 0.18, 0.22, 0.5, 0.9, 1.1, 5.0, 9.0}) {
        dips.push_back({&pair, {55, 30}, {59, 40 + depth}, {58, 30}});     // by the hole's repeated vertex
        dips.push_back({&pair, {30, 50}, {40 + depth, 50.5}, {30, 51}});   // into the hole from the left
        dips.push_back({&pair, {90, 50}, {100 + depth, 50}, {90, 52}});    // towards the second polygon
        dips.push_back({&pair, {240, 50}, {250 + depth, 60}, {240, 70}});  // out of the second polygon
    }
    for (const Geometry* shape : {&round, &ring, &pair}) {
        detail::ShapeClipper clipper(*shape);
        for (double graze : {0.2, 1.0, 30.0}) {
            for (const Dip& d : dips) {
                if (d.shape != shape) continue;
                const double deepest = shape->distance(Geometry::point(d.deepest));
                if (std::abs(deepest - graze) < 1e-6) continue;
                const std::vector<Point> path{d.from, d.deepest, d.to};
                const auto pieces = clipper.clip(path, graze);
                EXPECT_EQ(pieces.size(), deepest > graze ? 2u : 1u)
                    << d.deepest.x << "," << d.deepest.y << " graze " << graze << " depth " << deepest;
            }
        }
    }
}

// The ray's parity agrees with the engine everywhere: inside, outside, in holes, in a polygon
// within another's hole, on vertices and edges (level, upright and slanting) and a rounding
// off them, where it must leave the answer to the engine rather than guess (beside the slanting
// edge of the triangle plain arithmetic finds the wrong side of it for some of the neighbouring
// numbers of a point on it).
TEST(ShapeCover, AgreesWithTheEngineOnAndNearEveryEdge) {
    const Geometry shapes[] = {
        Geometry::box(0, 0, 10, 10),
        Geometry::from_wkt("MULTIPOLYGON(((0 0, 40 0, 40 30, 0 30, 0 0), (5 5, 35 5, 20 25, 5 5)),"
                           " ((15 10, 25 10, 20 18, 15 10)), ((50 0, 60 10, 50 20, 55 10, 50 0)))"),
        disc({20, 20}, 15, 64),
        Geometry::from_wkt("POLYGON((0 0, 10 0, 10 10, 10 0, 20 0, 20 20, 0 20, 0 0))"),  // a spike
        Geometry::from_wkt("POLYGON((0.1 0.3, 17.3 29.7, 30 0, 0.1 0.3))"),
    };
    auto step = [](double v, int n) {
        for (int i = 0; i < std::abs(n); ++i) v = std::nextafter(v, n > 0 ? 1e300 : -1e300);
        return v;
    };
    for (std::size_t n = 0; n < std::size(shapes); ++n) {
        const Geometry& shape = shapes[n];
        const geos::PreparedGeometry engine = geos::PreparedGeometry::borrowing(shape);
        // Read from the shape, or from its rings read already, with the edges in bands or all tried for each point.
        std::vector<std::vector<Point>> rings;
        for (const auto& polygon : shape.parts()) {
            rings.push_back(polygon.exterior_ring().coords());
            for (const auto& hole : polygon.interior_rings()) rings.push_back(hole.coords());
        }
        const detail::ShapeCover read(shape), banded(rings, engine, true), unbanded(rings, engine, false);
        std::vector<Point> probes;
        std::vector<Point> corners;
        collect_coords(shape, corners);
        for (const Point& c : corners)
            for (const Point& d : {Point{0, 0}, Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}, Point{1, 1}}) {
                probes.push_back(c + d * 1e-13);
                probes.push_back({std::nextafter(c.x, c.x + d.x), std::nextafter(c.y, c.y + d.y)});
            }
        // Along every edge and just off it, and through midpoints where edges pass their height.
        for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
            const Point a = corners[i], b = corners[i + 1];
            const Point near = a + (b - a) * 0.4;
            for (int i = -16; i <= 16; ++i)
                for (int j = -16; j <= 16; ++j) probes.push_back({step(near.x, i), step(near.y, j)});
            for (double t : {0.25, 0.5, 1.0 / 3}) {
                const Point on = a + (b - a) * t;
                probes.push_back(on);
                probes.push_back({std::nextafter(on.x, 1e9), on.y});
                probes.push_back({on.x, std::nextafter(on.y, -1e9)});
                probes.push_back(on + (b - a).rotate_left() * 1e-3);
                probes.push_back(on - (b - a).rotate_left() * 1e-3);
            }
        }
        const std::size_t near_border = probes.size();
        for (double y = -2.5; y < 35; y += 0.5)
            for (double x = -2.5; x < 65; x += 0.5) probes.push_back({x, y});
        for (const detail::ShapeCover* cover : {&read, &banded, &unbanded}) {
            std::size_t answered = 0;
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const Point p = probes[i];
                const bool want = engine.covers(Geometry::point(p));
                ASSERT_EQ(cover->covers(p), want) << "shape " << n << " at " << p.x << " " << p.y;
                if (const auto quick = cover->by_ray(p)) {
                    answered += i >= near_border;
                    ASSERT_EQ(*quick, want) << "shape " << n << " at " << p.x << " " << p.y;
                }
            }
            // The engine is asked only near the border, not across the grid.
            EXPECT_GT(answered, (probes.size() - near_border) * 9 / 10) << "shape " << n;
        }
    }
}

TEST(CircularFill, TheSpiralOfTurnsMadeSideBySideIsTheDoubleSpiralOfTheCircles) {
    // Circle counts on both sides of the count kept on one thread, with odd and even numbers of
    // turns; a circle too small to resample leaves its turns empty, at the end of one parity's
    // spiral, in its middle, or as the last turn of all.
    auto circles = [](std::size_t count, std::vector<std::size_t> points) {
        std::vector<std::vector<Point>> out;
        for (std::size_t i = 0; i < count; ++i) {
            const double radius = 1.5 * static_cast<double>(count - i);
            const int segments = 16 + static_cast<int>(i % 5);
            const Geometry round = disc({7, -4}, radius, segments);
            out.push_back(round.exterior_ring().coords());
        }
        for (std::size_t i : points) out.at(i).resize(1);
        return out;
    };
    const struct Case {
        std::size_t count;
        std::vector<std::size_t> degenerate;
    } cases[] = {{0, {}},  {1, {}},     {2, {}},  {3, {}},  {4, {}},    {5, {}},       {6, {5}},
                 {7, {3}}, {8, {6, 7}}, {33, {}}, {34, {}}, {60, {59}}, {61, {20, 58}}};
    for (const auto& c : cases) {
        const auto rings = circles(c.count, c.degenerate);
        const Point start = rings.empty() ? Point(0, 0) : rings.front().front();
        EXPECT_EQ(detail::circle_spiral(rings, 3, start), detail::make_fermat_spiral(rings, 3, start))
            << c.count << " circles";
    }
}

// Travels are routed all at once and clamped on several threads: the stitches must be those of
// walking the path step by step, each row closing the travel lines beneath it before the next
// travel is routed through what is left of the graph. The holes cut the turns into enough
// pieces for the travels to be shared among threads, and a handful of turns into too few.
TEST(CircularFill, RoutedPiecesSewAsTravellingStepByStep) {
    std::vector<std::vector<Point>> holes;
    for (int i = 0; i < 16; ++i) {
        const double x = 12 + 26 * (i % 4), y = 12 + 26 * (i / 4);
        holes.push_back({{x, y}, {x, y + 14}, {x + 14, y + 14}, {x + 14, y}, {x, y}});
    }
    const Geometry shape = Geometry::polygon({{0, 0}, {120, 0}, {120, 120}, {0, 120}, {0, 0}}, holes);
    for (const std::size_t count : {6, 80}) {
        std::vector<std::vector<Point>> circles;
        for (std::size_t i = count; i-- > 0;) {
            const Geometry round = disc({61, 59}, 0.1 + 1.1 * static_cast<double>(i), 64);
            circles.push_back(round.exterior_ring().coords());
        }
        const auto rows = detail::clip_path_to_shape(detail::circle_spiral(circles, 3, circles.front().front()), shape);
        FillGraph fill_graph = build_fill_stitch_graph(shape, rows, Point{0, 0}, Point{120, 120});
        graph_make_valid(fill_graph);
        for (const bool underpath : {false, true})
            for (const bool skip_last : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << count << " circles, underpath " << underpath << ", skip last " << skip_last);
                const FillGraph travel_graph = build_travel_graph(fill_graph, shape, 0.3, underpath);
                const StitchPath raw =
                    find_stitch_path(fill_graph, travel_graph, Point{0, 0}, Point{120, 120}, underpath);
                const StitchPath path = collapse_sequential_outline_edges(raw, fill_graph);
                const TravelClamp clamp(shape);
                FillGraph reference_graph = travel_graph;
                std::vector<Stitch> expected;
                if (!path.empty() && !path.front().is_segment())
                    expected.emplace_back(to_point(path.front()[0]), StitchOptions().set_tags(TagSet{"travel"}));
                std::size_t travels = 0;
                for (const PathEdge& step : path) {
                    if (step.is_segment()) {
                        detail::walk_row(fill_graph, step, skip_last,
                                         [&](Point p, std::size_t, std::size_t) { expected.emplace_back(p); });
                        remove_underpath_edges(fill_graph, reference_graph, step[0], step[1]);
                    } else {
                        ++travels;
                        const auto more = travel(clamp, reference_graph, step, {3}, 0.2, skip_last, underpath);
                        expected.insert(expected.end(), more.begin(), more.end());
                    }
                }
                EXPECT_GT(travels, count > 10 ? 300u : 0u);
                EXPECT_EQ(path_to_stitches(clamp, raw, travel_graph, fill_graph, 3, 0.2, skip_last, underpath),
                          expected);
            }
    }
}

}  // namespace
