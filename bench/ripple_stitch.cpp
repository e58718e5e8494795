// Ripple stitch of a closed 100 mm circle (one spiral) and of an open arc toward its target
// (staggered rows), at 50, 200 and 800 lines, and the open arc cut to a clip of two discs and
// routed. The work grows with lines times outline points; four times the lines should cost
// about four times as much.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/stitches/ripple_stitch.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

std::vector<Point> arc(double radius, double from, double to, int segments) {
    std::vector<Point> pts;
    for (int k = 0; k <= segments; ++k) {
        const double a = from + (to - from) * k / segments;
        pts.push_back({radius + radius * std::cos(a), radius + radius * std::sin(a)});
    }
    return pts;
}

RippleStroke stroke(bool closed, long long lines) {
    RippleStroke s;
    const double r = 50 * MM;
    s.lines = {closed ? arc(r, 0, 2 * std::numbers::pi, 256) : arc(r, std::numbers::pi, 2 * std::numbers::pi, 128)};
    if (closed) s.lines[0].back() = s.lines[0].front();
    s.closed = closed;
    s.target = {r, closed ? r : 1.8 * r};
    s.line_count = lines;
    s.random_seed = "bench";
    return s;
}

void BM_RippleClosed(benchmark::State& state) {
    const RippleStroke s = stroke(true, state.range(0));
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto lists = ripple_stitch(s);
        stitches = lists.empty() ? 0 : lists[0].size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
BENCHMARK(BM_RippleClosed)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_RippleStaggered(benchmark::State& state) {
    RippleStroke s = stroke(false, state.range(0));
    s.staggers = 3;
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto lists = ripple_stitch(s);
        stitches = lists.empty() ? 0 : lists[0].size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
BENCHMARK(BM_RippleStaggered)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_RippleClipped(benchmark::State& state) {
    RippleStroke s = stroke(false, state.range(0));
    const double r = 50 * MM;
    std::vector<Geometry> discs;
    discs.push_back(Geometry::point(0.6 * r, 1.2 * r).buffer(0.5 * r));
    discs.push_back(Geometry::point(1.4 * r, 1.2 * r).buffer(0.3 * r));
    const Geometry clip = Geometry::multi_polygon(std::move(discs));
    s.clip_shape = &clip;
    std::size_t lists_count = 0;
    for (auto _ : state) {
        auto lists = ripple_stitch(s);
        lists_count = lists.size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["lists"] = static_cast<double>(lists_count);
}
BENCHMARK(BM_RippleClipped)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
