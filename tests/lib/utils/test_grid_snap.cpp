/*
 * Compares a quick way of rounding polygons to a grid with the result of the engine's own
 * set_precision, which serves as the reference. The quick function may decline by returning
 * nothing; when it does answer, type, grid size, ring order and every coordinate must equal the
 * engine's. One test feeds it random shapes and counts how many it accepts, another uses dense
 * outlines that it has to accept, and the last lists shapes it has to decline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "lib/utils/grid_snap.h"

using namespace korvanell;
using geos::Geometry;
using geos::GeometryView;

namespace {

constexpr double kGrid = 1e-10;

// Walks n points around c, beginning at index start, with each radius varied by up to jitter. The
// angles advance evenly, so a ring of three or more points does not cross itself while jitter
// stays below r. Each point draws from the shared generator, so successive calls give different
// shapes.
std::vector<Point> ring(Point c, double r, int n, int start, bool clockwise, double jitter, std::mt19937& rng) {
    std::uniform_real_distribution<double> wobble(-jitter, jitter);
    std::vector<Point> pts;
    for (int k = 0; k < n; ++k) {
        // The outer modulo turns n back into 0: with n = 5 and start = 1 the clockwise indices are
        // 4, 3, 2, 1, 0.
        const int i = clockwise ? (n - (k + start) % n) % n : (k + start) % n;
        const double a = 2 * std::numbers::pi * i / n, rr = r + wobble(rng);
        pts.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    // Closes the ring with a copy, because computing the point again would draw a new radius and
    // leave a gap.
    pts.push_back(pts.front());
    return pts;
}

// Same type, same grid, and every ring with the same coordinates in the same order.
void expect_identical(const GeometryView& got, const GeometryView& want) {
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(got.type(), want.type());
    const GEOSContextHandle_t ctx = geos::context();
    EXPECT_EQ(GEOSGeom_getPrecision_r(ctx, got.get()), GEOSGeom_getPrecision_r(ctx, want.get()));
    // Only the first part of a multi-polygon is compared, which is enough while callers pass
    // multi-polygons with a single part.
    const GeometryView g = got.type() == geos::GeomType::Polygon ? got : got.geometry_n(0);
    const GeometryView w = want.type() == geos::GeomType::Polygon ? want : want.geometry_n(0);
    // Must hold before the loop below, which uses one index for both ring lists. The shell goes in
    // first, so ring 0 in a message is the exterior.
    ASSERT_EQ(g.num_interior_rings(), w.num_interior_rings());
    std::vector<GeometryView> gr{g.exterior_ring()}, wr{w.exterior_ring()};
    for (const auto& h : g.interior_rings()) gr.push_back(h);
    for (const auto& h : w.interior_rings()) wr.push_back(h);
    for (std::size_t k = 0; k < gr.size(); ++k) {
        const auto a = gr[k].coords(), b = wr[k].coords();
        ASSERT_EQ(a.size(), b.size()) << "ring " << k;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].x, b[i].x) << "ring " << k << " vertex " << i;
            ASSERT_EQ(a[i].y, b[i].y) << "ring " << k << " vertex " << i;
        }
    }
}

}  // namespace

TEST(GridSnap, MatchesTheEngineOnShapesWithClearRings) {
    // The fixed seed gives the same shapes on every run, so a reported trial number can be
    // reproduced.
    std::mt19937 rng(7);
    int quick = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 3 + static_cast<int>(rng() % 150);
        std::vector<Point> shell = ring({200, 210}, 150, n, trial % 7, trial & 1, trial % 3 ? 40.0 : 0.0, rng);
        if (trial % 11 == 0) shell.insert(shell.begin() + 2, shell[2]);  // a repeated vertex
        std::vector<std::vector<Point>> holes;
        // Up to three holes sit 50 apart with radii of at most 18, so they cannot touch one
        // another.
        for (int h = 0; h < trial % 4; ++h)
            holes.push_back(ring({150.0 + 50 * h, 210}, 15, 3 + (trial * 7 + h) % 30, h, (trial >> 1) & 1, 3.0, rng));
        Geometry shape = Geometry::polygon(shell, holes);
        if (trial % 5 == 0) {
            std::vector<Geometry> one;
            one.push_back(std::move(shape));
            shape = Geometry::multi_polygon(std::move(one));
        }
        // A jittered shell can cut into a hole; such shapes are skipped, as the comparison is
        // meant for valid input.
        if (!shape.is_valid()) continue;
        auto got = quick_set_precision(shape, kGrid);
        // Declining is allowed here, so the count after the loop is what keeps the test from
        // passing with hardly anything compared.
        if (!got) continue;
        ++quick;
        SCOPED_TRACE(trial);
        EXPECT_TRUE(got->is_valid());
        expect_identical(*got, shape.set_precision(kGrid));
    }
    EXPECT_GT(quick, 300);
}

// Dense outlines have vertices on grid cell borders, where the engine's
// rounding and its cell test disagree in the last bit and snap rounding may
// split a ring; a ring walked backwards then starts elsewhere. Mirrored to
// negative coordinates, the halves between cells round the other way.
TEST(GridSnap, MatchesTheEngineWhereVerticesLieOnCellBorders) {
    const double mm = 96 / 25.4;
    for (double side : {1.0, -1.0})
        for (bool clockwise : {false, true}) {
            std::vector<Point> pts;
            const int n = 50000;
            for (int k = 0; k < n; ++k) {
                const int i = clockwise ? (n - k) % n : k;
                const double a = 2 * std::numbers::pi * i / n;
                // Neighbouring vertices are about 0.024 apart, far more than a grid cell, so the
                // density alone does not make the outline too close to itself.
                pts.push_back({side * (55 + 50 * std::cos(a)) * mm, side * (55 + 50 * std::sin(a)) * mm});
            }
            std::vector<Point> hole;
            for (int k = 0; k < 2000; ++k) {
                // The hole runs in the opposite direction to the shell in both cases.
                const double a = 2 * std::numbers::pi * (clockwise ? k : 2000 - k) / 2000;
                hole.push_back({side * (55 + 20 * std::cos(a)) * mm, side * (55 + 20 * std::sin(a)) * mm});
            }
            const Geometry shape = Geometry::polygon(pts, {hole});
            auto got = quick_set_precision(shape, kGrid);
            // Unlike in the random test, declining counts as a failure here.
            ASSERT_TRUE(got) << side << " " << clockwise;
            expect_identical(*got, shape.set_precision(kGrid));
        }
}

// With cells of 1e-10, the offset 1e-9 used below is just ten cells: too close for the quick way,
// though the shapes do not touch.
TEST(GridSnap, LeavesCloseOrSeveralRingsToTheEngine) {
    // A hole touching the shell.
    EXPECT_FALSE(
        quick_set_precision(Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{0, 2}, {2, 3}, {3, 3}, {3, 2}}}),
                            kGrid));
    // A hole a few cells from the shell.
    EXPECT_FALSE(quick_set_precision(Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                       {{{1e-9, 2}, {2, 3}, {3, 3}, {3, 2}}}),
                                     kGrid));
    // A vertex a few cells from a segment of its own ring.
    EXPECT_FALSE(quick_set_precision(Geometry::polygon({{0, 0}, {10, 0}, {5, 1e-9}, {0, 10}}), kGrid));
    // Two polygons.
    std::vector<Geometry> two;
    // The boxes lie a full unit apart, so it is their number and not their distance that must lead
    // to the refusal.
    two.push_back(Geometry::box(0, 0, 1, 1));
    two.push_back(Geometry::box(2, 0, 3, 1));
    EXPECT_FALSE(quick_set_precision(Geometry::multi_polygon(std::move(two)), kGrid));
    // Nothing to round.
    EXPECT_FALSE(quick_set_precision(Geometry::empty(geos::GeomType::Polygon), kGrid));
}
