#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "lib/stitches/outline_distance.h"

using namespace korvanell;
using geos::Geometry;

namespace {

// A fill outline as the travel weights see it: square with round and square holes, simplified
// and rounded the same way.
Geometry fill_outline() {
    std::vector<std::vector<Point>> holes;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double cx = 20 + 30 * i + (j % 2 ? 7.3 : 0), cy = 18 + 31 * j, r = 9.1;
            std::vector<Point> ring;
            const int n = (i + j) % 2 ? 40 : 4;
            for (int k = n; k > 0; --k) {
                const double a = 2 * std::numbers::pi * k / n + 0.3;
                ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            holes.push_back(std::move(ring));
        }
    Geometry shape = Geometry::polygon({{0, 0}, {110.5, 0}, {103, 97.25}, {0, 100}}, holes);
    return shape.boundary().simplify(0.5, false).set_precision(1e-6);
}

}  // namespace

// Every pair of segments in every relative position: the result must be the engine's to the
// last bit, for the fill's travel weights (and so its stitches) depend on it.
TEST(OutlineDistanceTest, SegmentPairsMatchTheEngineExactly) {
    struct Case {
        const char* what;
        Point a, b, c, d;
    };
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}},
        {"touching at an end", {0, 0}, {5, 5}, {5, 5}, {9, 1}},
        {"T-junction", {0, 0}, {10, 0}, {5, 0}, {5, 7}},
        {"collinear, overlapping", {0, 0}, {10, 0}, {4, 0}, {14, 0}},
        {"collinear, apart", {0, 0}, {3, 0}, {4.5, 0}, {14, 0}},
        {"parallel", {0, 0}, {10, 0}, {2, 3.3}, {12, 3.3}},
        {"skew, apart", {0.1, 0.7}, {9.3, 2.2}, {3.3, 5.9}, {11.7, 8.4}},
        {"end nearest to the other's middle", {1, 1}, {4, 4}, {-3, 10.3}, {10.2, -0.7}},
        {"first has no length", {3, 3}, {3, 3}, {0, 7}, {9, 1}},
        {"second has no length", {0, 7}, {9, 1}, {3, 3}, {3, 3}},
        {"both have no length", {1.5, 2}, {1.5, 2}, {-4, 7.25}, {-4, 7.25}},
        {"boxes meet, lines do not", {0, 0}, {10, 10}, {6, 0}, {10, 3}},
        {"small against large coordinates", {1234.5678, 987.654321}, {1234.5679, 987.654}, {1e-7, 3e-7}, {1e4, 799.1}},
    };
    for (const Case& k : cases) {
        const std::vector<Point> first{k.a, k.b}, second{k.c, k.d};
        const double engine = Geometry::line_string(first).distance(Geometry::line_string(second));
        EXPECT_EQ(segment_distance::segment_to_segment(k.a, k.b, k.c, k.d), engine) << k.what;
        EXPECT_EQ(segment_distance::segment_to_segment(k.c, k.d, k.a, k.b), engine) << k.what << ", swapped";
        EXPECT_EQ(OutlineDistance(Geometry::line_string(first)).distance(second), engine) << k.what;
    }
}

// Many lines against an outline of many parts: the index must find the nearest segment
// wherever the line lies (inside, across the outline, outside, far away).
TEST(OutlineDistanceTest, LinesMatchTheEngineExactly) {
    const Geometry outline = fill_outline();
    ASSERT_GT(outline.num_geometries(), 1u);
    const OutlineDistance index(outline);
    // The engine's own distance, as the fill measured it before.
    const geos::PreparedGeometry engine = geos::PreparedGeometry::borrowing(outline);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coord(-30, 140), step(-6, 6);
    std::uniform_int_distribution<int> points(2, 5);
    for (int i = 0; i < 3000; ++i) {
        std::vector<Point> pts{{coord(random), coord(random)}};
        const int n = points(random);
        while (static_cast<int>(pts.size()) < n) pts.push_back(pts.back() + Point{step(random), step(random)});
        if (i % 7 == 0) pts.push_back(pts.back());  // a repeated point: a segment of no length
        ASSERT_EQ(index.distance(pts), engine.distance(Geometry::line_string(pts))) << "line " << i;
    }
}

// Points and short lines in close order over the whole outline, as the fill's travel lines lie,
// measured one after another with the hint kept between them: wherever a line lies (on the
// outline, between segments at a tie, at the edge of the index's cells), the least distance is
// the engine's.
TEST(OutlineDistanceTest, CloseLinesEverywhereMatchTheEngineExactly) {
    const Geometry outline = fill_outline();
    const OutlineDistance index(outline);
    const geos::PreparedGeometry engine = geos::PreparedGeometry::borrowing(outline);
    const std::vector<Point> steps{{0, 0}, {1.9, 0.6}, {-0.4, 2.3}, {0, 0.05}};
    for (const Point step : steps) {
        std::size_t hint = OutlineDistance::npos;
        for (double y = -2; y < 102; y += 1.3)
            for (double x = -2; x < 113; x += 1.1) {
                std::vector<Point> pts{{x, y}};
                if (!(step == Point{0, 0})) pts.push_back(pts[0] + step);
                const double want = pts.size() == 1 ? engine.distance(Geometry::point(x, y))
                                                    : engine.distance(Geometry::line_string(pts));
                ASSERT_EQ(index.distance(pts, hint), want) << x << " " << y << " step " << step.x << " " << step.y;
            }
    }
}

// A small fill's outline has a few segments, searched without the cells: the same least
// distances, for lines all over it and for lines measured one after another with the hint.
TEST(OutlineDistanceTest, FewSegmentsMatchTheEngineExactly) {
    std::vector<Point> ring;
    for (int k = 0; k < 32; ++k) {
        const double a = 2 * std::numbers::pi * k / 32;
        ring.push_back({5.7 + 4.5 * std::cos(a), 5.7 + 4.5 * std::sin(a)});
    }
    const Geometry outline = Geometry::polygon(ring).boundary().simplify(1.9, false).set_precision(1e-6);
    ASSERT_LE(outline.num_coordinates(), 9u);
    const OutlineDistance index(outline);
    const geos::PreparedGeometry engine = geos::PreparedGeometry::borrowing(outline);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> coord(-1, 12), step(-3, 3);
    std::size_t hint = OutlineDistance::npos;
    for (int i = 0; i < 2000; ++i) {
        std::vector<Point> pts{{coord(random), coord(random)}};
        if (i % 5) pts.push_back(pts.back() + Point{step(random), step(random)});
        const double want = pts.size() == 1 ? engine.distance(Geometry::point(pts[0].x, pts[0].y))
                                            : engine.distance(Geometry::line_string(pts));
        ASSERT_EQ(index.distance(pts, hint), want) << "line " << i;
        ASSERT_EQ(index.distance(pts), want) << "line " << i;
    }
}

TEST(OutlineDistanceTest, NothingToMeasureIsInfinitelyFar) {
    const std::vector<Point> line{{0, 0}, {1, 1}};
    EXPECT_EQ(OutlineDistance(Geometry::empty(geos::GeomType::MultiLineString)).distance(line),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(OutlineDistance(Geometry::line_string({{0, 0}, {3, 4}})).distance({}),
              std::numeric_limits<double>::infinity());
    // A single point is measured as a point.
    const Geometry outline = Geometry::line_string({{0, 0}, {10, 0}});
    EXPECT_EQ(OutlineDistance(outline).distance(std::vector<Point>{{5, 2}}), 2.0);
}
