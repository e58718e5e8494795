// Clamping long travel paths into a shape. The inside case is the common one and
// should cost about one pass over the path; the wandering case pays for the
// border detours.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/shapes.h"
#include "lib/stitches/smoothing.h"
#include "lib/utils/clamp_path.h"

using namespace korvanell;

namespace {

geos::Geometry shape_with_holes() {
    std::vector<Point> outer;
    for (int i = 0; i < 720; ++i) {
        double a = i * M_PI / 360;
        outer.push_back({500 + 450 * std::cos(a) + 20 * std::sin(9 * a), 500 + 450 * std::sin(a)});
    }
    std::vector<std::vector<Point>> holes;
    for (int k = 0; k < 6; ++k) {
        double cx = 500 + 250 * std::cos(k), cy = 500 + 250 * std::sin(k);
        holes.push_back({{cx - 30, cy - 30}, {cx + 30, cy - 30}, {cx + 30, cy + 30}, {cx - 30, cy + 30}});
    }
    return geos::Geometry::polygon(outer, holes);
}

std::vector<Point> spiral(std::size_t n, double reach) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        double a = t * 40 * M_PI;
        pts.push_back({500 + reach * t * std::cos(a), 500 + reach * t * std::sin(a)});
    }
    return pts;
}

void BM_ClampInside(benchmark::State& state) {
    auto shape = shape_with_holes();
    auto path = spiral(static_cast<std::size_t>(state.range(0)), 150);  // stays clear of the holes
    for (auto _ : state) benchmark::DoNotOptimize(clamp_path_to_polygon(path, shape));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClampInside)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_ClampWandering(benchmark::State& state) {
    auto shape = shape_with_holes();
    auto path = spiral(static_cast<std::size_t>(state.range(0)), 600);  // crosses holes and the outline
    for (auto _ : state) benchmark::DoNotOptimize(clamp_path_to_polygon(path, shape, 3.0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClampWandering)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Short travel routes between points on the border (outline and holes) of a wavy shape: most
// stay inside, those that cut across a hole or a bay leave. Arg 1 clamps with the outline
// index, arg 0 with the engine alone.
void BM_ClampBorderRoutes(benchmark::State& state) {
    auto shape = shape_with_holes();
    std::vector<std::vector<Point>> rings{shape.exterior_ring().coords()};
    for (const auto& h : shape.interior_rings()) rings.push_back(h.coords());
    std::vector<std::vector<Point>> routes;
    unsigned seed = 1;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    // Chords between two points on one ring up to 40 corners apart, through a point just off the chord.
    for (int k = 0; k < 2000; ++k) {
        const auto& ring = rings[next() % rings.size()];
        const std::size_t n = ring.size() - 1, i = next() % n,
                          j = (i + 1 + next() % std::min<std::size_t>(40, n - 1)) % n;
        const Point a = ring[i] + (ring[i + 1] - ring[i]) * ((next() % 1000) / 1000.0);
        const Point b = ring[j] + (ring[j + 1] - ring[j]) * ((next() % 1000) / 1000.0);
        routes.push_back({a, (a + b) * 0.5 + Point(0.01 * (next() % 100), 0), b});
    }
    const PolygonClamp clamp = state.range(0) ? PolygonClamp(shape) : PolygonClamp(shape, nullptr);
    for (auto _ : state)
        for (const auto& r : routes) benchmark::DoNotOptimize(clamp.clamp(r));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routes.size()));
}
BENCHMARK(BM_ClampBorderRoutes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The outline index's test of travel routes that run along the border in short steps, as
// smoothed routes do, around the holes of a large square with rows of round holes.
void BM_OutlineReachAlongBorder(benchmark::State& state) {
    const auto shape = bench::large_square_with_20_holes();
    const OutlineIndex index(shape);
    std::vector<std::vector<Point>> routes;
    double turn = 0;
    for (const auto& hole : shape.interior_rings()) {
        // A quarter of the way round the hole, a little outside it, in steps shorter than its sides.
        const toolkit::Box b = hole.bounds();
        const Point centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        const double radius = 1.02 * (b.right - b.left) / 2;
        std::vector<Point> route;
        for (int k = 0; k <= 40; ++k) {
            const double a = M_PI / 2 * k / 40 + turn;
            route.push_back(centre + Point(std::cos(a), std::sin(a)) * radius);
        }
        routes.push_back(std::move(route));
        turn += 0.1;
    }
    for (auto _ : state)
        for (const auto& r : routes) benchmark::DoNotOptimize(index.reach(r));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routes.size()));
}
BENCHMARK(BM_OutlineReachAlongBorder)->Unit(benchmark::kMicrosecond);

void BM_SmoothPath(benchmark::State& state) {
    auto path = spiral(static_cast<std::size_t>(state.range(0)), 600);
    for (auto _ : state) benchmark::DoNotOptimize(smooth_path(path, 1.0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmoothPath)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
