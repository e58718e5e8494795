// Contour and circular fill of discs and squares (circular fill also of a square with holes)
// at a 0.25 mm spacing, each at three sizes a doubling apart. The stitch count grows four-fold with the side;
// the time should grow no faster (compare the per-stitch figures).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/shapes.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/contour_fill.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;
constexpr double kSpacing = 0.25 * MM;

Geometry square(double side_mm) { return Geometry::box(0, 0, side_mm * MM, side_mm * MM); }

// A square with four rows of four round holes: the circles are cut into many pieces, routed with
// travel beneath them.
Geometry holed_square(double side_mm) {
    const double side = side_mm * MM, radius = side / 12;
    std::vector<std::vector<Point>> holes;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            holes.push_back(detail::circle_ring({side * (i + 0.5) / 4, side * (j + 0.5) / 4}, radius));
    return Geometry::polygon({{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}, holes);
}

Geometry shape_of(const benchmark::State& state) {
    const double side = static_cast<double>(state.range(1));
    switch (state.range(0)) {
        case 0: return bench::disc(side);
        case 1: return square(side);
        default: return holed_square(side);
    }
}

void report(benchmark::State& state, std::size_t stitches) {
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["us_per_stitch"] =
        benchmark::Counter(static_cast<double>(stitches) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Strategy 0 inner to outer, 1 single spiral, 2 double spiral; the tree is part of the work.
void BM_ContourFill(benchmark::State& state) {
    const Geometry shape = shape_of(state);
    std::size_t stitches = 0;
    for (auto _ : state) {
        Tree tree = offset_polygon(shape, kSpacing, 1, true);
        std::vector<Point> st;
        switch (state.range(2)) {
            case 0:
                st = inner_to_outer(tree, shape, kSpacing, 3 * MM, 0.2 * MM, 0, {0, 0}, false, false, 0, "s");
                break;
            case 1: st = single_spiral(tree, 3 * MM, 0.2 * MM, {0, 0}, false, 0, "s"); break;
            default: st = double_spiral(tree, 3 * MM, 0.2 * MM, {0, 0}, false, 0, "s"); break;
        }
        stitches = st.size();
        benchmark::DoNotOptimize(st.data());
    }
    report(state, stitches);
}
// Arguments: shape (0 disc, 1 square), side in mm, strategy.
BENCHMARK(BM_ContourFill)->ArgsProduct({{0, 1}, {20, 40, 80}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// Inner to outer over the 300 mm square with 20 holes, as the contour fill document has it: the grown holes are
// taken out of the shrinking outline until they join it, and many rings reach their nested rings only partway
// along a long segment.
void BM_ContourFillWithHoles(benchmark::State& state) {
    const Geometry shape = bench::large_square_with_20_holes();
    std::size_t stitches = 0;
    for (auto _ : state) {
        Tree tree = offset_polygon(shape, kSpacing, 1, true);
        const auto st = inner_to_outer(tree, shape, kSpacing, 3 * MM, 0.2 * MM, 0, {0, 0}, false, false, 0, "s");
        stitches = st.size();
        benchmark::DoNotOptimize(st.data());
    }
    report(state, stitches);
}
BENCHMARK(BM_ContourFillWithHoles)->Unit(benchmark::kMillisecond);

// The same fill after a tatami underlay of the shape, as a fill element sews it: with argument 1 the tree of
// rings is made on a worker while the underlay is worked out, with 0 after it. Compare the wall times.
void BM_ContourFillAfterUnderlay(benchmark::State& state) {
    const Geometry shape = bench::large_square_with_20_holes();
    ContourFillParams p;
    p.row_spacing = kSpacing;
    p.max_stitch_length = 3 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.random_seed = "s";
    TatamiFillParams under;
    under.angle = 0.8;
    under.row_spacing = 3 * kSpacing;
    under.max_stitch_length = 3 * MM;
    under.running_stitch_length = 1.5 * MM;
    under.running_stitch_tolerance = 0.2 * MM;
    under.staggers = 4;
    under.starting_point = Point{0, 0};
    std::size_t stitches = 0;
    for (auto _ : state) {
        Beside<Tree> tree;
        if (state.range(0) == 1) tree = prepare_contour_tree(shape, p);
        const auto underlay = tatami_fill(shape, under);
        const Point start = underlay.empty() ? Point{0, 0} : Point(underlay.back());
        const auto st = tree.valid() ? contour_fill(shape, p, start, tree.get()) : contour_fill(shape, p, start);
        stitches = underlay.size() + st.size();
        benchmark::DoNotOptimize(st.data());
    }
    report(state, stitches);
}
BENCHMARK(BM_ContourFillAfterUnderlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CircularFill(benchmark::State& state) {
    const Geometry shape = shape_of(state);
    const double half = static_cast<double>(state.range(1)) * MM / 2;
    CircularFillParams p;
    p.row_spacing = kSpacing;
    p.running_stitch_length = 2.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.random_seed = "s";
    p.bean_stitch_repeats = {0};
    p.target = Point{half, half};
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto st = circular_fill(shape, p, Point{0, 0}, Point{2 * half, 2 * half});
        stitches = st.size();
        benchmark::DoNotOptimize(st.data());
    }
    report(state, stitches);
}
// Shape 2, the holed square, is cut by the border's many edges.
BENCHMARK(BM_CircularFill)->ArgsProduct({{0, 1, 2}, {20, 40, 80}})->Unit(benchmark::kMillisecond);

// One turn of the circular fill's spiral: two circles of 64 sides, 0.5 mm apart, with the outer radius in mm as
// the argument, sampled twenty times per 2.5 mm stitch and simplified.
void BM_SpiralTurn(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0)) * MM;
    auto circle = [](double r) {
        const Geometry round = Geometry::point({0, 0}).buffer(r, 16);
        return round.exterior_ring().coords();
    };
    const std::vector<Point> outer = circle(radius), inner = circle(radius - 0.5 * MM);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto turn = detail::interpolate_linear_rings(outer, inner, 2.5 * MM, outer.front());
        points = turn.size();
        benchmark::DoNotOptimize(turn.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_SpiralTurn)->Arg(10)->Arg(50)->Arg(200);

}  // namespace
