// Guided fill of a disc at a 0.25 mm spacing along a curved guide through its middle, with
// the copy (0), parallel-offset (1) and buffer (2) strategies, at sides of 50, 100 and 200 mm
// (the copies of the guide, extended, run far past the disc on both sides). The
// rows grow two-fold and the stitches four-fold with the side; a doubling of the side
// should cost no more than about four and a half times as much. Then the travel graph of
// curved rows on its own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "bench/shapes.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/guided_fill.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

// A gentle S across the middle third of the disc.
Geometry guide(double side_mm) {
    const double s = side_mm * MM;
    std::vector<Point> pts;
    for (int k = 0; k <= 32; ++k) {
        const double t = k / 32.0;
        pts.push_back({s * (0.33 + 0.34 * t), s * (0.5 + 0.05 * std::sin(2 * std::numbers::pi * t))});
    }
    return Geometry::line_string(pts);
}

void BM_GuidedFill(benchmark::State& state) {
    const double side = static_cast<double>(state.range(1));
    const Geometry shape = bench::disc(side);
    const Geometry line = guide(side);
    GuidedFillParams p;
    p.strategy = static_cast<int>(state.range(0));
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 3 * MM;
    p.running_stitch_length = 2.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.random_seed = "s";
    p.min_stitch_length = 0.1 * MM;
    p.flexible = true;  // as fills are stitched unless set otherwise
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto lists = guided_fill(shape, line, std::nullopt, Point{0, 0}, Point{side * MM, side * MM}, p);
        stitches = 0;
        for (const auto& l : lists) stitches += l.size();
        benchmark::DoNotOptimize(lists.data());
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
// Arguments: strategy, side in mm.
BENCHMARK(BM_GuidedFill)->ArgsProduct({{0, 1, 2}, {50, 100, 200}})->Unit(benchmark::kMillisecond);

// Which travel lines pass beneath each curved row of a 300 mm fill with 20 holes: waves at a
// 0.25 mm spacing, segments of 3 mm, the travel lines cut once. The rows keep what lies
// beneath them, so each run takes a fresh copy of the fill graph (not timed).
void BM_CurvedRowsTravelGraph(benchmark::State& state) {
    const Geometry shape = bench::large_square_with_20_holes();
    const double side = 300 * MM;
    std::vector<std::vector<Point>> rows;
    for (double y = -4 * MM; y < side + 4 * MM; y += 0.25 * MM) {
        std::vector<Point> wave;
        for (double x = 0; x <= side; x += 3 * MM)
            wave.push_back({x, y + 4 * MM * std::sin(x / (20 * MM) + y / (50 * MM))});
        for (auto& piece : detail::clip_path_to_shape(wave, shape))
            if (piece.size() > 1) rows.push_back(std::move(piece));
    }
    FillGraph fill = build_fill_stitch_graph(shape, rows);
    graph_make_valid(fill);
    const TravelLines lines = travel_lines(shape, 0, true);
    for (auto _ : state) {
        state.PauseTiming();
        FillGraph g = fill;
        state.ResumeTiming();
        benchmark::DoNotOptimize(build_travel_graph(g, shape, lines));
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["lines"] = static_cast<double>(lines.lines.size());
}
BENCHMARK(BM_CurvedRowsTravelGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
