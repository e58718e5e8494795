// Preparing a fill's outline: rounding it to the fill's grid, and the clamps
// that keep its travel inside. Compare the per-point figures between sizes:
// they should stay near flat (linear work).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "lib/svg/units.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/grid_snap.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

// A 100 mm circle whose outline has `points` points, as the fill element reads it.
Geometry fine_circle(std::size_t points) {
    std::vector<Point> ring;
    ring.reserve(points);
    for (std::size_t k = 0; k < points; ++k) {
        double a = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(points);
        ring.push_back({55 * MM + 50 * MM * std::cos(a), 55 * MM + 50 * MM * std::sin(a)});
    }
    std::vector<Geometry> one;
    one.push_back(Geometry::polygon(ring));
    return Geometry::multi_polygon(std::move(one));
}

// The fill's rounding by the engine's snap rounding ...
void BM_FineCircleEnginePrecision(benchmark::State& state) {
    Geometry shape = fine_circle(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(shape.set_precision(1e-10));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleEnginePrecision)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// ... and vertex by vertex, which gives the same for such a shape.
void BM_FineCircleQuickPrecision(benchmark::State& state) {
    Geometry shape = fine_circle(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quick_set_precision(shape, 1e-10));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleQuickPrecision)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Three clamps of one outline with an inside test each, as two underlays and
// the top stitching of a fill make them; with range(1) set they share.
void BM_FineCircleThreeClamps(benchmark::State& state) {
    Geometry shape = fine_circle(static_cast<std::size_t>(state.range(0))).set_precision(1e-10);
    Geometry line = Geometry::line_string({{20 * MM, 55 * MM}, {90 * MM, 55 * MM}});
    for (auto _ : state) {
        std::optional<PolygonClampSharing> sharing;
        if (state.range(1)) sharing.emplace();
        for (int pass = 0; pass < 3; ++pass) benchmark::DoNotOptimize(PolygonClamp(shape.geometry_n(0)).keeps(line));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleThreeClamps)->Args({20'000, 0})->Args({20'000, 1})->Args({200'000, 0})->Args({200'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
