// Cross stitch of a disc 100 mm across in 1 mm boxes, and of one twice as wide: the crosses
// grow four-fold with the side, and the time should grow no faster (compare the per-cross
// figures). The grid alone, full crosses and half crosses are measured apart.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bench/shapes.h"
#include "lib/stitches/cross_geometries.h"
#include "lib/stitches/cross_stitch.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

const char* method_of(const benchmark::State& state) {
    static const char* methods[] = {"simple_cross", "dense_upright_cross", "smyrna_cross", "half_cross"};
    return methods[state.range(1)];
}

CrossStitchParams params(const char* method) {
    CrossStitchParams p;
    p.cross_stitch_method = method;
    p.cross_thread_count = 4;
    p.pattern_size = {1 * MM, 1 * MM};
    p.fill_coverage = 50;
    p.max_cross_stitch_length = 11 * MM;
    return p;
}

void report(benchmark::State& state, std::size_t crosses) {
    state.counters["crosses"] = static_cast<double>(crosses);
    state.counters["us_per_cross"] =
        benchmark::Counter(static_cast<double>(crosses) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CrossGrid(benchmark::State& state) {
    const Geometry shape = bench::disc(static_cast<double>(state.range(0)), 720);
    CrossGridParams p;
    p.pattern_size = {1 * MM, 1 * MM};
    p.cross_stitch_method = method_of(state);
    std::size_t crosses = 0;
    for (auto _ : state) {
        CrossGeometries grid(shape, p);
        crosses = grid.crosses.size();
        benchmark::DoNotOptimize(grid.boxes.data());
    }
    report(state, crosses);
}

void BM_CrossStitch(benchmark::State& state) {
    const Geometry shape = bench::disc(static_cast<double>(state.range(0)), 720);
    const CrossStitchParams p = params(method_of(state));
    CrossGridParams g;
    g.pattern_size = p.pattern_size;
    g.cross_stitch_method = p.cross_stitch_method;
    const std::size_t crosses = CrossGeometries(shape, g).crosses.size();
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto lists = cross_stitch(p, shape, Point(0, 0), Point(shape.bounds().right, shape.bounds().bottom));
        stitches = 0;
        for (const auto& l : lists) stitches += l.size();
        benchmark::DoNotOptimize(lists.data());
    }
    report(state, crosses);
    state.counters["stitches"] = static_cast<double>(stitches);
}

}  // namespace

// Side in mm; method 0 simple, 1 dense upright, 2 Smyrna, 3 half crosses.
BENCHMARK(BM_CrossGrid)->ArgsProduct({{100, 200}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossStitch)->ArgsProduct({{100, 200}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
