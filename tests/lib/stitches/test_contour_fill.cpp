#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/stitches/contour_fill.h"
#include "lib/utils/geometry.h"
#include "tests/lib/stitches/shapes.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::disc;
using test::rect;

constexpr double kContourSpacing = 4;  // px; large enough that the 0.1 px simplifications do not matter

// Two squares joined by a short bridge that closes after the first inward offset.
Geometry lobes() { return rect(0, 0, 60, 60).union_(rect(60, 27, 70, 33)).union_(rect(70, 10, 110, 50)); }

enum class Strategy { InnerToOuter, Single, Double };
const Strategy kStrategies[] = {Strategy::InnerToOuter, Strategy::Single, Strategy::Double};

std::vector<Point> sew(Strategy s, Tree& tree, const Geometry& shape, double stitch_length, Point start = {0, 0},
                       bool avoid = false) {
    switch (s) {
        case Strategy::InnerToOuter:
            return inner_to_outer(tree, shape, kContourSpacing, stitch_length, 0.1, 0, start, avoid, false, 0, "seed");
        case Strategy::Single: return single_spiral(tree, stitch_length, 0.1, start, false, 0, "seed");
        case Strategy::Double: return double_spiral(tree, stitch_length, 0.1, start, false, 0, "seed");
    }
    return {};
}

double distance_to(const std::vector<Point>& pts, Point p) {
    double best = INFINITY;
    for (const Point& q : pts) best = std::min(best, q.distance(p));
    return best;
}

// The share of a ring's length that has a stitch nearby.
double coverage(const std::vector<Point>& ring, const std::vector<Point>& stitches, double within) {
    const detail::Polyline line(ring);
    int near = 0;
    const int samples = 200;
    for (int i = 0; i < samples; ++i)
        if (distance_to(stitches, line.interpolate(line.length() * i / samples)) <= within) ++near;
    return static_cast<double>(near) / samples;
}

void expect_inside(const std::vector<Point>& stitches, const Geometry& shape, double tolerance) {
    const Geometry grown = shape.buffer(tolerance);
    for (const Point& p : stitches) ASSERT_TRUE(grown.covers(Geometry::point(p))) << p.x << "," << p.y;
}

TEST(OffsetPolygon, ADiscGivesOneChainOfNestedRingsOrientedAsAsked) {
    for (bool clockwise : {true, false})
        for (int join : {1, 2, 3}) {
            const Geometry shape = disc({100, 100}, 10 * kContourSpacing, 256);
            const Tree tree = offset_polygon(shape, kContourSpacing, join, clockwise);
            ASSERT_GE(tree.size(), 9u);
            EXPECT_LE(tree.size(), 11u);
            EXPECT_EQ(tree.node(Tree::root).name, "root");
            EXPECT_FALSE(tree.node(Tree::root).parent);
            std::size_t current = Tree::root;
            for (std::size_t depth = 0; depth < tree.size(); ++depth) {
                const ContourNode& n = tree.node(current);
                EXPECT_EQ(n.type, "node");
                ASSERT_GE(n.val.size(), 4u);
                EXPECT_EQ(n.val.front(), n.val.back());
                EXPECT_EQ(geos::signed_area(n.val) > 0, clockwise) << depth;
                expect_inside(n.val, shape, 0.01);
                if (n.children.empty()) {
                    EXPECT_EQ(depth + 1, tree.size()) << "every ring is in the one chain";
                    break;
                }
                ASSERT_EQ(n.children.size(), 1u);
                EXPECT_EQ(tree.node(n.children.front()).parent, n.name);
                current = n.children.front();
            }
        }
}

TEST(OffsetPolygon, AHoleChainsUpThroughHoleNodesUntilItMergesWithTheShrinkingOutline) {
    const Geometry shape = Geometry::polygon({{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0}},
                                             {{{30, 30}, {50, 30}, {50, 50}, {30, 50}, {30, 30}}});
    const Tree tree = offset_polygon(shape, kContourSpacing, 1, true);
    int holes = 0;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const ContourNode& n = tree.node(i);
        if (i != Tree::root) {
            EXPECT_TRUE(n.parent) << n.name << " is attached";
        }
        if (n.type == "hole") ++holes;
        expect_inside(n.val, shape, 0.01);
    }
    // The hole's own ring and its outward offsets until they meet the inward ones.
    EXPECT_GE(holes, 2);
    // The original hole ring hangs below another hole ring or a region node.
    const auto& first_hole = tree.node(1);
    EXPECT_EQ(first_hole.type, "hole");
    EXPECT_TRUE(first_hole.parent);
}

TEST(OffsetPolygon, EachHoleHangsBelowTheGrownHoleThatTakesItIn) {
    // The first two holes grow into one on the first offset; the third grows on its own far away.
    auto square_hole = [](double x, double y) -> std::vector<Point> {
        return {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}};
    };
    const Geometry shape = Geometry::polygon({{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}},
                                             {square_hole(30, 45), square_hole(44, 45), square_hole(150, 45)});
    const Tree tree = offset_polygon(shape, kContourSpacing, 1, true);
    auto parent_of = [&](std::size_t i) -> const ContourNode* {
        for (const ContourNode& n : tree.nodes())
            if (tree.node(i).parent && n.name == *tree.node(i).parent) return &n;
        return nullptr;
    };
    const ContourNode* parents[3];
    for (std::size_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(tree.node(i).type, "hole");
        parents[i - 1] = parent_of(i);
        ASSERT_NE(parents[i - 1], nullptr) << "hole " << i;
        EXPECT_EQ(parents[i - 1]->type, "hole") << "hole " << i;
        EXPECT_TRUE(Geometry::polygon(parents[i - 1]->val).covers(Geometry::line_string(tree.node(i).val)))
            << "hole " << i;
    }
    EXPECT_EQ(parents[0], parents[1]);
    EXPECT_NE(parents[0], parents[2]);
}

TEST(OffsetPolygon, EmptyThinAndDegenerateInputGiveATreeWithoutCrashing) {
    const Tree empty = offset_polygon(Geometry::empty(geos::GeomType::Polygon), kContourSpacing, 1, true);
    ASSERT_EQ(empty.size(), 1u);
    Tree again = offset_polygon(Geometry::empty(geos::GeomType::Polygon), kContourSpacing, 1, true);
    for (Strategy s : kStrategies) EXPECT_TRUE(sew(s, again, Geometry::empty(geos::GeomType::Polygon), 3).empty());

    const Geometry sliver = rect(0, 0, 50, 1e-3);
    for (Strategy s : kStrategies) {
        Tree t = offset_polygon(sliver, kContourSpacing, 1, true);
        EXPECT_EQ(t.size(), 1u);
        sew(s, t, sliver, 3);
    }
    // No spacing: no inward rings.
    EXPECT_EQ(offset_polygon(rect(0, 0, 50, 50), 0, 1, true).size(), 1u);
    EXPECT_EQ(offset_polygon(rect(0, 0, 50, 50), NAN, 1, true).size(), 1u);
    // A join style outside the three rounds.
    EXPECT_GT(offset_polygon(rect(0, 0, 50, 50), kContourSpacing, 9, true).size(), 3u);
}

// A grown hole takes the smaller holes it covers as children: the quick answer must be the
// engine's wherever it gives one, and it must give one for rings clearly apart. A square and an
// L-shaped ring (whose notch the even-odd count must see as outside) against lines inside, in
// the notch, outside, around the ring, crossing it, and touching or running along it.
TEST(OffsetPolygon, ACoverTestWithoutTheEngineAgreesWithIt) {
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::vector<Point> ell{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}, {0, 0}};
    struct Case {
        const std::vector<Point>* ring;
        std::vector<Point> line;
        bool clear;  // apart by far more than rounding: answered without the engine
    };
    const std::vector<Case> cases = {
        {&square, {{2, 2}, {8, 2}, {8, 8}, {2, 2}}, true},
        {&square, {{12, 2}, {18, 2}, {15, 8}}, true},
        {&square, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}, true},
        {&square, {{5, 5}, {15, 5}}, false},
        {&square, {{5, 5}, {10, 5}}, false},
        {&square, {{0, 2}, {0, 8}}, false},
        {&square, {{5, 10.0000001}, {6, 11}}, true},
        {&ell, {{1, 1}, {9, 1}, {9, 3}, {1, 3}}, true},
        {&ell, {{6, 6}, {9, 9}, {6, 9}}, true},
        {&ell, {{4.5, 6}, {9, 4.5}}, true},
        {&ell, {{6, 6}, {2, 2}}, false},
        {&ell, {{4, 4}, {2, 2}}, false},
        {&ell, {{2, 2}, {2, 2}}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        detail::RingCover cover(*c.ring);
        const std::optional<bool> quick = cover.covers(c.line);
        EXPECT_EQ(quick.has_value(), c.clear) << "case " << i;
        if (quick) {
            EXPECT_EQ(*quick, Geometry::polygon(*c.ring).covers(Geometry::line_string(c.line))) << "case " << i;
        }
    }
}

// A single offset ring's region is formed without polygonizing: it must be the very polygon
// polygonizing forms, point for point, whichever way the ring turns, with repeated points, and
// for a ring that crosses itself (made valid either way).
TEST(OffsetPolygon, ASingleRingsRegionIsTheOnePolygonizingForms) {
    const std::vector<std::vector<Point>> rings = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
        {{3, 1}, {9, 2}, {9, 2}, {8, 7}, {2, 6}, {2, 6}, {3, 1}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}},
        {{0, 0}, {10, 0}, {5, 0}, {0, 0}},
    };
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const Geometry line = Geometry::line_string(rings[i]);
        const Geometry formed = geos::polygonize({GeometryView(line)});
        std::vector<Geometry> polygons;
        for (const auto& part : formed.parts())
            if (part.type() == geos::GeomType::Polygon && !part.is_empty()) polygons.push_back(part.clone());
        std::vector<std::vector<Point>> expected;
        if (!polygons.empty()) {
            Geometry regions = Geometry::multi_polygon(std::move(polygons));
            if (!regions.is_valid()) regions = regions.make_valid();
            const Geometry pieces = ensure_multi_polygon(regions);
            for (const auto& p : pieces.parts()) expected.push_back(p.exterior_ring().coords());
        }
        std::vector<std::vector<Point>> got;
        for (const Geometry& region : detail::match_polygons_and_holes({rings[i]}, {}))
            got.push_back(region.exterior_ring().coords());
        EXPECT_EQ(got, expected) << "ring " << i;
    }
}

// The engine's validity test is skipped for rings certainly simple: that must never be said of a ring the engine
// finds invalid. Crossing, touching, folding back and nearly touching rings are left to the engine; random
// rings (most of them crossing themselves somewhere) must agree with it whenever the answer is yes.
TEST(OffsetPolygon, ARingIsCalledSimpleOnlyWhereTheEngineFindsItsPolygonValid) {
    struct Case {
        std::vector<Point> ring;
        bool simple;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},
        {{{0, 0}, {10, 0}, {5, 8}, {0, 0}}, true},
        {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}, {0, 0}}, true},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, false},                    // crossing
        {{{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}, {0, 0}}, false},            // touching at a point
        {{{0, 0}, {10, 0}, {10, 10}, {5, 1e-12}, {0, 10}, {0, 0}}, false},        // within rounding of touching
        {{{0, 0}, {10, 0}, {15, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},  // a spike folding back
        {{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},           // a repeated point
        {{{0, 0}, {10, 0}, {5, 0}, {0, 0}}, false},                               // no area
        {{{0, 0}, {10, 0}, {10, nan}, {0, 10}, {0, 0}}, false},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},                 // not closed
        {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},  // convex but for a straight point
        {{{0, 0}, {6, 8}, {12, 0}, {-2, 5}, {14, 5}, {0, 0}}, false},  // a star turning one way, twice round
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},  // round twice
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(detail::surely_simple(cases[i].ring, 1e-9), cases[i].simple) << "case " << i;
        if (cases[i].simple) {
            EXPECT_TRUE(Geometry::polygon(cases[i].ring).is_valid()) << "case " << i;
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 10);
    int simple = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<Point> ring;
        const int n = 3 + round % 6;
        for (int k = 0; k < n; ++k) ring.push_back({coordinate(random), coordinate(random)});
        // Some points on the grid, so that rings also touch and run along themselves.
        if (round % 3 == 0)
            for (Point& p : ring) p = {std::round(p.x / 5) * 5, std::round(p.y / 5) * 5};
        ring.push_back(ring.front());
        bool repeated = false;
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) repeated = repeated || ring[k] == ring[k + 1];
        if (repeated) continue;
        if (!detail::surely_simple(ring, 1e-9)) continue;
        ++simple;
        EXPECT_TRUE(Geometry::multi_polygon([&] {
                        std::vector<Geometry> one;
                        one.push_back(Geometry::polygon(ring));
                        return one;
                    }())
                        .is_valid())
            << "round " << round;
    }
    EXPECT_GT(simple, 200);
    // Points round a circle, a step of `turns` times a point's share of a full turn apart: the ring goes round
    // that many times, turning the same way at every point, and is simple only when it goes round once.
    for (int points = 3; points <= 11; ++points)
        for (int turns = 1; turns <= 4; ++turns) {
            if (std::gcd(points, turns) != 1 || 2 * turns >= points) continue;
            std::vector<Point> ring;
            for (int k = 0; k <= points; ++k) {
                const double angle = 2 * std::numbers::pi * turns * (k % points) / points;
                ring.push_back({100 + 7 * std::cos(angle), 50 + 7 * std::sin(angle)});
            }
            EXPECT_EQ(detail::surely_simple(ring, 1e-9), turns == 1) << points << " points, " << turns << " turns";
            EXPECT_EQ(Geometry::polygon(ring).is_valid(), turns == 1) << points << " points, " << turns << " turns";
        }
}

// Shapes certainly valid skip the engine's test: the shortcut must never call valid a shape the engine does not,
// and must answer for the plain ones (a simple outline, or such outlines apart) that make up most fills.
TEST(OffsetPolygon, AShapeIsCalledValidOnlyWhereTheEngineFindsItValid) {
    auto square = [](double x, double y, double side) {
        return std::vector<Point>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    };
    auto shape = [](std::vector<std::vector<std::vector<Point>>> polygons) {
        std::vector<Geometry> parts;
        for (auto& rings : polygons)
            parts.push_back(
                Geometry::polygon(rings[0], std::vector<std::vector<Point>>(rings.begin() + 1, rings.end())));
        return Geometry::multi_polygon(std::move(parts));
    };
    std::vector<Point> circle;
    for (int k = 0; k <= 64; ++k) {
        const double angle = -2 * std::numbers::pi * (k % 64) / 64;
        circle.push_back({3 + 1.2 * std::cos(angle), 3 + 1.2 * std::sin(angle)});
    }
    struct Case {
        const char* what;
        Geometry shape;
        bool surely;
    };
    std::vector<Case> cases;
    cases.push_back({"square", Geometry::polygon(square(0, 0, 10)), true});
    cases.push_back({"circle", shape({{circle}}), true});
    cases.push_back({"squares apart", shape({{square(0, 0, 10)}, {square(20, 0, 10)}}), true});
    cases.push_back({"squares sharing a corner", shape({{square(0, 0, 10)}, {square(10, 10, 10)}}), false});
    cases.push_back({"squares sharing a side", shape({{square(0, 0, 10)}, {square(10, 0, 10)}}), false});
    cases.push_back({"square in a square", shape({{square(0, 0, 10)}, {square(2, 2, 2)}}), false});
    cases.push_back({"overlapping squares", shape({{square(0, 0, 10)}, {square(5, 5, 10)}}), false});
    cases.push_back({"square with a hole", shape({{square(0, 0, 10), square(2, 2, 2)}}), false});
    cases.push_back({"crossing outline", Geometry::polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}), false});
    cases.push_back({"empty", Geometry::empty(geos::GeomType::MultiPolygon), false});
    cases.push_back({"line", Geometry::line_string({{0, 0}, {10, 0}}), false});
    for (const Case& c : cases) {
        EXPECT_EQ(detail::surely_valid(c.shape), c.surely) << c.what;
        EXPECT_EQ(shape_is_valid(c.shape), c.shape.is_valid()) << c.what;
    }
}

// Grown holes lie apart or overlap: either way the regions are the engine's difference of the outer region and
// the holes, made valid where they overlap, ring for ring.
TEST(OffsetPolygon, GrownHolesAreTakenOutAsTheEngineTakesThemOut) {
    auto square = [](double x, double y, double side) {
        return std::vector<Point>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    };
    const std::vector<Point> outer = square(0, 0, 100);
    const std::vector<std::vector<std::vector<Point>>> hole_sets = {
        {square(10, 10, 10), square(40, 40, 10), square(70, 10, 20)},
        {square(10, 10, 10), square(15, 15, 10)},                                  // overlapping
        {square(10, 10, 10), square(20, 10, 10)},                                  // sharing a side
        {square(-5, 40, 20), square(60, 60, 10)},                                  // one reaching out of the region
        {{{10, 10}, {30, 30}, {30, 10}, {10, 30}, {10, 10}}, square(60, 60, 10)},  // one crossing itself
    };
    for (std::size_t i = 0; i < hole_sets.size(); ++i) {
        const auto& holes = hole_sets[i];
        std::vector<Geometry> polygons;
        for (const auto& h : holes) polygons.push_back(Geometry::polygon(h));
        Geometry grown = Geometry::multi_polygon(std::move(polygons));
        if (!grown.is_valid()) grown = grown.make_valid();
        // The region alone, as the function forms it without holes.
        std::vector<Geometry> alone = detail::match_polygons_and_holes({outer}, {});
        const Geometry expected_regions =
            ensure_multi_polygon(Geometry::multi_polygon(std::move(alone)).difference(grown));
        std::vector<std::vector<std::vector<Point>>> expected, got;
        auto rings_of = [](const GeometryView& region) {
            std::vector<std::vector<Point>> rings{region.exterior_ring().coords()};
            for (const auto& interior : region.interior_rings()) rings.push_back(interior.coords());
            return rings;
        };
        for (const auto& part : expected_regions.parts()) expected.push_back(rings_of(part));
        for (const Geometry& region : detail::match_polygons_and_holes({outer}, holes)) got.push_back(rings_of(region));
        EXPECT_EQ(got, expected) << "holes " << i;
    }
}

TEST(OffsetPolygon, HolesLyingApartInsideAreCutWithoutTheEngineAsItCutsThem) {
    auto square = [](double x, double y, double side) {
        return std::vector<Point>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    };
    auto reversed = [](std::vector<Point> ring) {
        std::reverse(ring.begin(), ring.end());
        return ring;
    };
    auto round = [](Point c, double r, int start) {
        std::vector<Point> ring;
        for (int k = 0; k <= 40; ++k) {
            const double a = 2 * std::numbers::pi * ((k + start) % 40) / 40;
            ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        return ring;
    };
    const std::vector<Point> l_shape = {{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}, {0, 0}};
    struct Case {
        const char* what;
        std::vector<Point> outer;
        std::vector<std::vector<Point>> holes;
        bool answered;
    };
    const Case cases[] = {
        {"squares", square(0, 0, 100), {square(10, 10, 10), square(40, 40, 10), square(70, 10, 20)}, true},
        {"turned both ways", square(0, 0, 100), {reversed(square(10, 10, 10)), square(40, 40, 10)}, true},
        {"round ones", square(0, 0, 100), {round({30, 30}, 8, 7), reversed(round({70, 70}, 12, 31))}, true},
        {"in a concave outline", l_shape, {square(60, 10, 20), round({20, 70}, 10, 3)}, true},
        {"one touching the outline", square(0, 0, 100), {square(10, 10, 10), square(0, 40, 10)}, false},
        {"one reaching out", square(0, 0, 100), {square(10, 10, 10), square(-5, 40, 20)}, false},
        {"one outside", l_shape, {square(10, 10, 10), square(60, 60, 20)}, false},
        {"overlapping", square(0, 0, 100), {square(10, 10, 10), square(15, 15, 10)}, false},
        {"a repeated point", square(0, 0, 100), {{{10, 10}, {20, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}}, false},
    };
    for (const Case& c : cases) {
        const Geometry region = Geometry::multi_polygon(detail::match_polygons_and_holes({c.outer}, {}));
        const Geometry cut = detail::holes_cut_apart(region, c.holes);
        ASSERT_EQ(!cut.is_null(), c.answered) << c.what;
        if (cut.is_null()) continue;
        std::vector<Geometry> polygons;
        for (const auto& h : c.holes) polygons.push_back(Geometry::polygon(h));
        const Geometry expected = region.difference(Geometry::multi_polygon(std::move(polygons)));
        ASSERT_EQ(expected.type(), geos::GeomType::Polygon) << c.what;
        EXPECT_EQ(cut.exterior_ring().coords(), expected.exterior_ring().coords()) << c.what;
        ASSERT_EQ(cut.num_interior_rings(), expected.num_interior_rings()) << c.what;
        for (std::size_t k = 0; k < c.holes.size(); ++k)
            EXPECT_EQ(cut.interior_rings()[k].coords(), expected.interior_rings()[k].coords())
                << c.what << " hole " << k;
        EXPECT_EQ(cut.area(), expected.area()) << c.what;
    }
}

TEST(ContourFill, EveryStrategySewsEveryRingOfADiscAndStaysInside) {
    const Geometry shape = disc({100, 100}, 10 * kContourSpacing, 256);
    for (Strategy s : kStrategies) {
        Tree tree = offset_polygon(shape, kContourSpacing, 1, true);
        std::vector<std::vector<Point>> rings;
        for (const auto& n : tree.nodes()) rings.push_back(n.val);
        const std::vector<Point> stitches = sew(s, tree, shape, 1.0, {100, 40});
        ASSERT_FALSE(stitches.empty()) << static_cast<int>(s);
        expect_inside(stitches, shape, 0.2);
        for (std::size_t i = 0; i < rings.size(); ++i)
            EXPECT_GT(coverage(rings[i], stitches, 0.45 * kContourSpacing), 0.15)
                << "strategy " << static_cast<int>(s) << " ring " << i;
    }
}

TEST(ContourFill, InnerToOuterVisitsBothLobesAndTheSpiralsOnlyTheNearerOne) {
    const Geometry shape = lobes();
    const Point big_centre{30, 30}, small_centre{90, 30};
    for (Strategy s : kStrategies) {
        Tree tree = offset_polygon(shape, kContourSpacing, 1, true);
        // The outline ring leads into both lobes at once.
        ASSERT_EQ(tree.node(Tree::root).children.size(), 2u);
        const std::vector<Point> stitches = sew(s, tree, shape, 2.0, {110, 30});
        ASSERT_FALSE(stitches.empty());
        EXPECT_LT(distance_to(stitches, big_centre), 2 * kContourSpacing) << static_cast<int>(s);
        // The innermost ring of the small lobe runs within 6 px of its centre; a spiral
        // turn may cross there once on its way into the big lobe.
        const auto near_small = std::count_if(stitches.begin(), stitches.end(),
                                              [&](const Point& p) { return p.distance(small_centre) < 6; });
        if (s == Strategy::InnerToOuter) {
            expect_inside(stitches, shape, 0.2);
            EXPECT_GE(near_small, 12);
        } else {
            EXPECT_LT(near_small, 10) << static_cast<int>(s);
        }
    }
}

TEST(ContourFill, AShapeTooThinForASecondRingSewsOnlyItsOutlineInnerToOuter) {
    const Geometry shape = rect(0, 0, 40, 1.5);
    for (Strategy s : kStrategies) {
        Tree tree = offset_polygon(shape, 1.0, 1, true);
        ASSERT_EQ(tree.size(), 1u);
        const std::vector<Point> stitches = sew(s, tree, shape, 2.0);
        if (s == Strategy::InnerToOuter) {
            ASSERT_GT(stitches.size(), 10u);
            expect_inside(stitches, shape, 0.01);
        } else {
            EXPECT_TRUE(stitches.empty());
        }
    }
}

TEST(ContourFill, AvoidingSelfCrossingAlternatesTheRingDirectionByDepth) {
    const Geometry shape = disc({0, 0}, 8 * kContourSpacing, 256);
    for (bool avoid : {false, true}) {
        Tree tree = offset_polygon(shape, kContourSpacing, 1, true);
        inner_to_outer(tree, shape, kContourSpacing, 2, 0.1, 0, {0, -40}, avoid, false, 0, "seed");
        std::size_t current = Tree::root;
        for (int depth = 0;; ++depth) {
            const bool positive = geos::signed_area(tree.node(current).val) > 0;
            EXPECT_EQ(positive, !(avoid && depth % 2 == 1)) << "depth " << depth << " avoid " << avoid;
            if (tree.node(current).children.empty()) break;
            current = tree.node(current).children.front();
        }
    }
}

TEST(ContourFill, InnerToOuterStartsNearTheStartingPointAndSmoothingStaysInside) {
    const Geometry shape = rect(0, 0, 60, 40);
    for (double smoothness : {0.0, 2.0}) {
        Tree tree = offset_polygon(shape, kContourSpacing, 2, false);
        const auto stitches =
            inner_to_outer(tree, shape, kContourSpacing, 3, 0.2, smoothness, {60, 20}, false, false, 0, "seed");
        ASSERT_FALSE(stitches.empty());
        EXPECT_LT(stitches.front().distance({60, 20}), 0.5);
        expect_inside(stitches, shape, 0.05);
    }
}

// A ring enters a nested ring where it first comes within 1.5 spacings of it (else 2.05): at
// its very start when that is near enough, further on when its start lies just out of reach,
// and after a walk along many short segments when the nested ring is far from the start.
TEST(ContourFill, InnerToOuterEntersANestedRingWhereItFirstComesWithinReach) {
    struct Case {
        double child_left, gap;  // the nested square's left side and its distance below the top edge
        double step;             // the length of the top edge's segments
        Point start;
        double entry_x, tolerance;
    };
    const Case cases[] = {
        {62, 5, 100, {62, 0}, 62, 1e-9},                        // near at once
        {56, 6.3, 100, {62, 0}, 62, 1e-9},                      // out of the first reach, in the second
        {56, 5.7, 100, {62, 0}, 62, 1e-9},                      // just within the first reach, not surely
        {64.5, 5, 100, {62, 0}, 62, 1e-9},                      // a corner just within reach
        {65.5, 5, 100, {62, 0}, 65.5 - std::sqrt(11.0), 0.06},  // a corner just out of reach
        {60, 5, 100, {0, 0}, 60 - std::sqrt(11.0), 0.06},       // far along one long segment
        {60, 5, 1, {0, 0}, 60 - std::sqrt(11.0), 0.06},         // far along many short ones
        {8, 5, 1, {0, 0}, 8 - std::sqrt(11.0), 0.06},           // among the first short ones
    };
    const double spacing = 4;
    for (const Case& c : cases) {
        std::vector<Point> outer;
        for (double x = 0; x < 100; x += c.step) outer.push_back({x, 0});
        for (Point p : {Point{100, 0}, Point{100, 40}, Point{0, 40}, Point{0, 0}}) outer.push_back(p);
        const double l = c.child_left, t = c.gap;
        const std::vector<Point> inner{{l, t}, {l + 10, t}, {l + 10, t + 10}, {l, t + 10}, {l, t}};
        Tree tree;
        tree.add_node("node", outer);
        tree.add_edge(Tree::root, tree.add_node("node", inner));
        const std::vector<Point> path = detail::find_path_inner_to_outer(tree, spacing, c.start, false);
        // The point before the first one on the nested ring is where the outer ring left off.
        const auto on_inner = std::find_if(path.begin(), path.end(), [&](Point p) {
            return p.x >= l - 1e-9 && p.x <= l + 10 + 1e-9 && p.y >= t - 1e-9 && p.y <= t + 10 + 1e-9;
        });
        ASSERT_TRUE(on_inner != path.end() && on_inner != path.begin()) << l << " " << t;
        const Point entry = *(on_inner - 1);
        EXPECT_EQ(entry.y, 0) << l << " " << t;
        EXPECT_NEAR(entry.x, c.entry_x, c.tolerance) << l << " " << t << " " << c.step;
    }
}

TEST(ContourFill, ATreeMadeAheadOnAWorkerSewsWhatTheFillMakesOnItsOwn) {
    // Corners that the join styles cut differently, a hole that chains up until it merges, two lobes.
    const Geometry hole = disc({30, 30}, 8, 32);
    std::vector<Geometry> shapes;
    shapes.push_back(Geometry::polygon({{0, 0}, {80, 0}, {80, 60}, {0, 60}, {0, 0}}, {hole.exterior_ring().coords()}));
    shapes.push_back(lobes());
    shapes.push_back(rect(0, 0, 90, 20));
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (long long strategy : {0, 1, 2})
            for (int join : {1, 2, 3})
                for (bool clockwise : {true, false}) {
                    ContourFillParams p;
                    p.row_spacing = kContourSpacing;
                    p.max_stitch_length = 3;
                    p.running_stitch_tolerance = 0.1;
                    p.random_seed = "seed";
                    p.strategy = strategy;
                    p.join_style = join;
                    p.clockwise = clockwise;
                    p.smoothness = strategy == 0 && join == 2 ? 1.5 : 0;
                    const Point start{85, 5};
                    const std::vector<Point> alone = contour_fill(shapes[i], p, start);
                    ASSERT_FALSE(alone.empty());
                    Beside<Tree> prepared = prepare_contour_tree(shapes[i], p);
                    EXPECT_EQ(contour_fill(shapes[i], p, start, prepared.get()), alone)
                        << "shape " << i << " strategy " << strategy << " join " << join << " clockwise " << clockwise;
                }
}

TEST(ContourFill, DoublingRepeatsAlternateDirection) {
    std::vector<int> list{1, 2, 3};
    append_doubling_repeats(list, 3);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 3, 2, 1, 1, 2, 3, 3, 2, 1}));
    std::vector<int> once{1, 2};
    append_doubling_repeats(once, 1);
    EXPECT_EQ(once, (std::vector<int>{1, 2}));
}

TEST(Spiral, InterpolationRunsFromTheFirstRingToTheSecondStartingNearTheStart) {
    const Geometry big = disc({0, 0}, 20, 256), small = disc({0, 0}, 16, 256);
    const auto outer = big.exterior_ring().coords();
    const auto inner = small.exterior_ring().coords();
    const auto turn = detail::interpolate_linear_rings(outer, inner, 2, {0, -30});
    ASSERT_GT(turn.size(), 10u);
    EXPECT_NEAR(turn.front().length(), 20, 0.05);
    EXPECT_NEAR(turn.back().length(), 16, 0.05);
    EXPECT_LT(turn.front().distance({0, -20}), 0.5);
    // Radii fall steadily along the turn.
    for (std::size_t i = 1; i < turn.size(); ++i) EXPECT_LE(turn[i].length(), turn[i - 1].length() + 0.05);
    // Too short for two samples.
    EXPECT_TRUE(detail::interpolate_linear_rings(outer, inner, 1e9, {0, 0}).empty());
}

// A long turn is simplified without making its samples; it must keep the very points that simplifying all of
// them keeps: rings whose samples tie for the nearest to the start, long sides whose farthest sample lies
// inside a side, repeated and collinear points, an open line, and rings of random shape.
TEST(Spiral, LongTurnsKeepThePointsOfTheSimplifiedSamples) {
    auto ring = [](const Geometry& g) { return g.exterior_ring().coords(); };
    const Point c{567, 567};
    const auto outer = ring(disc(c, 300, 64)), inner = ring(disc(c, 298.1, 64)), fine = ring(disc(c, 290, 256));
    const auto box = ring(rect(0, 0, 200, 200)), inset = ring(rect(5, 5, 195, 195));
    const std::vector<Point> repeated{{0, 0}, {50, 0}, {50, 0}, {100, 0}, {100, 80}, {100, 80}, {0, 80}, {0, 0}};
    std::vector<Point> arc;
    for (int k = 0; k <= 40; ++k) arc.push_back({200 * std::cos(k * 0.05), 150 * std::sin(k * 0.05)});
    struct Case {
        std::vector<Point> ring1, ring2;
        double stitch_length;
        Point start;
    };
    std::vector<Case> cases{
        {outer, inner, 9.45, outer.front()}, {outer, inner, 9.45, c},  // every sample nearly as near as the others
        {outer, fine, 3, {2000, -40}},       {box, inset, 2, {100, 100}}, {box, inset, 7, {0, 0}},
        {repeated, box, 1.5, {50, 0}},       {arc, repeated, 4, {0, 0}},
    };
    std::mt19937 random(7);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto star = [&](Point centre, double reach) {
        std::vector<Point> pts;
        const int corners = static_cast<int>(uniform(3, 40));
        for (int k = 0; k < corners; ++k) {
            const double a = 2 * std::numbers::pi * k / corners, r = reach * uniform(0.3, 1);
            pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
        pts.push_back(pts.front());
        return pts;
    };
    for (int k = 0; k < 60; ++k) {
        const Point centre{uniform(-500, 500), uniform(-500, 500)};
        const double reach = uniform(20, 400);
        cases.push_back({star(centre, reach),
                         star(centre, reach * uniform(0.5, 1)),
                         uniform(0.5, 6),
                         {centre.x + uniform(-reach, reach), centre.y + uniform(-reach, reach)}});
    }
    for (const Case& t : cases) {
        const auto samples = detail::blend_rings(t.ring1, t.ring2, t.stitch_length, t.start);
        ASSERT_GE(samples.size(), 256u);
        EXPECT_EQ(detail::interpolate_linear_rings(t.ring1, t.ring2, t.stitch_length, t.start),
                  detail::simplify_dense(samples, 0.1));
    }
}

TEST(Spiral, SimplificationKeepsTheFirstFarthestPointAndDropsWhatLiesWithinTolerance) {
    struct Case {
        std::vector<Point> in;
        double tolerance;
        std::vector<Point> out;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, 1, {{0, 0}, {1, 0}}},
        {{{0, 0}, {1, 0.05}, {2, 0}, {3, -0.05}, {4, 0}}, 0.1, {{0, 0}, {4, 0}}},
        // (1,1) and (2,1) lie equally far from the chord: the first splits it, and the other is then
        // within 0.45 of the new chord; taking the second instead would keep (2,1).
        {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, 0.5, {{0, 0}, {1, 1}, {3, 0}}},
        // The farthest point comes after nearer ones that also exceed the tolerance.
        {{{0, 0}, {1, 0.5}, {2, 3}, {3, 0.5}, {4, 0}}, 0.6, {{0, 0}, {2, 3}, {4, 0}}},
        {{{0, 0}, {1, 0.5}, {2, 3}, {3, 0.5}, {4, 0}}, 0.1, {{0, 0}, {1, 0.5}, {2, 3}, {3, 0.5}, {4, 0}}},
        // Past the chord's end both points are measured from it: the second lies a hair farther
        // (its square is one unit in the last place above 25), yet both distances round to 5, so
        // the first still splits the chord.
        {{{-10, 0}, {3, 4}, {3 + std::ldexp(1.0, -51), 4}, {0, 0}}, 1, {{-10, 0}, {3, 4}, {0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::simplify(c.in, c.tolerance), c.out);
        EXPECT_EQ(detail::simplify_dense(c.in, c.tolerance), c.out);
    }
}

// Split by split with every distance measured, the first farthest point taken.
std::vector<Point> simplify_measuring_all(const std::vector<Point>& pts, double tolerance) {
    std::vector<char> keep(pts.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, pts.size() - 1}};
    while (!todo.empty()) {
        const auto [first, last] = todo.back();
        todo.pop_back();
        std::size_t at = first;
        double worst = -1;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = toolkit::point_segment_distance(pts[i], pts[first], pts[last]);
            if (d > worst) worst = d, at = i;
        }
        if (worst > tolerance) {
            keep[at] = 1;
            todo.emplace_back(first, at);
            todo.emplace_back(at, last);
        }
    }
    std::vector<Point> out;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (keep[i]) out.push_back(pts[i]);
    return out;
}

// Long lines are searched a block at a time, skipping blocks too near the chord to matter; the points kept
// must be those a search measuring every point keeps, ties and closed lines included.
TEST(Spiral, SimplificationOfLongLinesKeepsThePointsOfAFullSearch) {
    auto spiral = [](std::size_t n, double turns, double shrink, bool close) {
        std::vector<Point> pts;
        for (std::size_t k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * turns * static_cast<double>(k) / static_cast<double>(n - 1);
            const double r = 100 - shrink * static_cast<double>(k) / static_cast<double>(n - 1);
            pts.push_back({r * std::cos(a), r * std::sin(a)});
        }
        if (close) pts.back() = pts.front();
        return pts;
    };
    // A zigzag of equal teeth: every tooth ties with the others for the farthest point.
    std::vector<Point> teeth;
    for (int k = 0; k < 3000; ++k) teeth.push_back({static_cast<double>(k), k % 40 == 20 ? 1.0 : 0.0});
    std::vector<Point> stairs;
    for (int k = 0; k < 2000; ++k) stairs.push_back({k * 0.5, std::floor(k / 97.0) * 0.3 + (k % 7) * 0.01});
    const struct {
        std::vector<Point> pts;
        double tolerance;
    } cases[] = {
        {spiral(4000, 1, 10, false), 0.1},
        {spiral(4000, 1, 0, true), 0.1},
        {spiral(9000, 3, 50, false), 0.02},
        {spiral(600, 0.25, 1, false), 0.5},
        {teeth, 0.5},
        {teeth, 0},
        {stairs, 0.05},
        {stairs, 0.2},
    };
    for (const auto& c : cases) {
        const auto expected = simplify_measuring_all(c.pts, c.tolerance);
        EXPECT_EQ(detail::simplify_dense(c.pts, c.tolerance), expected);
        EXPECT_EQ(detail::simplify(c.pts, c.tolerance), expected);
    }
}

}  // namespace
