// Tatami fill of large shapes with holes at a fine row spacing, its phases on
// their own, and the preparation of a finely drawn outline. Compare the per-row figures between sizes: they should
// stay near flat (linear work); the stitch count is reported as a counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "bench/shapes.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/line_crossings.h"
#include "lib/svg/units.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/grid_snap.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

// A square of `size_mm` with a 4 x 4 lattice of round and square holes.
Geometry square_with_holes(double size_mm) {
    double s = size_mm * MM;
    std::vector<Geometry> holes;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double cx = s * (i + 0.5) / 4, cy = s * (j + 0.5) / 4, r = s / 20;
            if ((i + j) % 2)
                holes.push_back(Geometry::point(cx, cy).buffer(r, 8));
            else
                holes.push_back(Geometry::box(cx - r, cy - r, cx + r, cy + r));
        }
    Geometry outer = Geometry::box(0, 0, s, s);
    return outer.difference(geos::unary_union(std::move(holes)));
}

TatamiFillParams fine_params() {
    TatamiFillParams p;
    p.angle = 0.35;
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 3 * MM;
    p.running_stitch_length = 1.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.staggers = 4;
    p.starting_point = Point{0, 0};
    p.ending_point = Point{1e6, 1e6};
    return p;
}

void BM_TatamiFill(benchmark::State& state) {
    Geometry shape = square_with_holes(static_cast<double>(state.range(0)));
    TatamiFillParams p = fine_params();
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto st = tatami_fill(shape, p);
        stitches = st.size();
        benchmark::DoNotOptimize(st.data());
    }
    double rows = state.range(0) / 0.25;
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["us_per_row"] =
        benchmark::Counter(rows * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TatamiFill)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// What the fill element passes by default, in px.
TatamiFillParams default_params() {
    TatamiFillParams p;
    p.angle = 0;
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 4 * MM;
    p.running_stitch_length = 2.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.staggers = 4;
    return p;
}

using bench::large_square_with_20_holes;

// A 100 mm circle whose outline has `points` points.
Geometry fine_circle(std::size_t points) {
    std::vector<Point> ring;
    ring.reserve(points);
    for (std::size_t k = 0; k < points; ++k) {
        double a = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(points);
        ring.push_back({55 * MM + 50 * MM * std::cos(a), 55 * MM + 50 * MM * std::sin(a)});
    }
    return Geometry::polygon(ring);
}

void BM_TatamiFill300mm20Holes(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    TatamiFillParams p = default_params();
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto st = tatami_fill(shape, p);
        stitches = st.size();
        benchmark::DoNotOptimize(st.data());
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
BENCHMARK(BM_TatamiFill300mm20Holes)->Unit(benchmark::kMillisecond);

// The nearest outline of the row ends, as the fill and travel graphs look them up: every
// end lies on the outer ring or on one of the 20 holes.
void BM_WhichOutline300mm20Holes(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    ShapeOutlines outlines(shape);
    std::vector<Point> ends;
    for (const Row& row : intersect_region_with_grating(shape, 0.35, 0.25 * MM))
        for (const Run& run : row) ends.insert(ends.end(), {run.start, run.end});
    for (auto _ : state)
        for (const Point& p : ends) benchmark::DoNotOptimize(outlines.which_outline(p));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ends.size()));
}
BENCHMARK(BM_WhichOutline300mm20Holes)->Unit(benchmark::kMillisecond);

// The share of the top fill worked out beside the underlay: rows, the travel gratings,
// their overlays and snapping, and how far each travel line lies from the outline.
void BM_TatamiPreparation300mm20Holes(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    TatamiFillParams p = default_params();
    for (auto _ : state) {
        TatamiPreparation prepared(shape.clone(), p);
        benchmark::DoNotOptimize(&prepared);
    }
}
BENCHMARK(BM_TatamiPreparation300mm20Holes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share that follows the preparation: the fill and travel graphs, with the travel lines
// recorded beneath each row, the path through them and its stitches.
void BM_TatamiStitches300mm20Holes(benchmark::State& state) {
    const TatamiPreparation prepared(large_square_with_20_holes(), default_params());
    for (auto _ : state) {
        auto st = prepared.stitches(std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(st.data());
    }
}
BENCHMARK(BM_TatamiStitches300mm20Holes)->Unit(benchmark::kMillisecond)->UseRealTime();

// An underlay pass across the rows and the top pass after it, as the fill element sews
// them: Arg(0) one after the other, Arg(1) with the top's start-free share prepared on
// a thread of its own while the underlay is sewn.
void BM_TatamiUnderlayThenTop300mm20Holes(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    TatamiFillParams top = default_params(), under = default_params();
    under.angle = std::numbers::pi / 2;
    under.row_spacing = 0.75 * MM;
    under.max_stitch_length = 3 * MM;
    const bool beside = state.range(0) != 0;
    std::size_t stitches = 0;
    for (auto _ : state) {
        Beside<TatamiPreparation> prepared;
        if (beside) prepared = prepare_tatami_fill(shape, top);
        auto first = tatami_fill(shape, under);
        std::optional<Point> start = Point(first.back());
        auto second = beside ? prepared.get().stitches(start, std::nullopt) : [&] {
            TatamiFillParams p = top;
            p.starting_point = start;
            return tatami_fill(shape, p);
        }();
        stitches = first.size() + second.size();
        benchmark::DoNotOptimize(second.data());
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
BENCHMARK(BM_TatamiUnderlayThenTop300mm20Holes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The work per outline point should stay flat as the outline gets finer.
void BM_TatamiFillFineCircle(benchmark::State& state) {
    Geometry shape = fine_circle(static_cast<std::size_t>(state.range(0)));
    TatamiFillParams p = default_params();
    for (auto _ : state) benchmark::DoNotOptimize(tatami_fill(shape, p).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TatamiFillFineCircle)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A small circle (2.4 mm across, 32 outline points) as documents of thousands of small fills hold.
Geometry small_circle() {
    std::vector<Point> ring;
    for (int k = 0; k < 32; ++k) {
        const double a = 2 * std::numbers::pi * k / 32;
        ring.push_back(Point{5.7 + 4.5 * std::cos(a), 5.7 + 4.5 * std::sin(a)});
    }
    return Geometry::polygon(ring).set_precision(1e-10);
}

// The fixed costs of one small fill, its travel above all, per fill.
void BM_TatamiFillSmallCircle(benchmark::State& state) {
    const Geometry shape = small_circle();
    TatamiFillParams p = default_params();
    p.starting_point = Point{0, 0};
    p.ending_point = Point{12, 12};
    for (auto _ : state) benchmark::DoNotOptimize(tatami_fill(shape, p).size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TatamiFillSmallCircle)->Unit(benchmark::kMicrosecond);

// The rows of a small fill and of its travel gratings: a handful of rows each, whose fixed costs
// (reading the outline, telling pieces inside) outweigh the cutting.
void BM_GratingSmallCircle(benchmark::State& state) {
    const Geometry shape = small_circle();
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
    for (auto _ : state)
        for (double spacing : {0.25 * MM, 1.0 * MM})
            benchmark::DoNotOptimize(
                intersect_region_with_grating(shape, 0.35, spacing, std::nullopt, false, &prepared, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GratingSmallCircle)->Unit(benchmark::kMicrosecond);

// Whether a small fill's shape is valid: 0 asks the engine, 1 proves it where it can.
void BM_ValiditySmallCircle(benchmark::State& state) {
    const Geometry shape = small_circle();
    for (auto _ : state) benchmark::DoNotOptimize(state.range(0) == 0 ? shape.is_valid() : shape_is_valid(shape));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValiditySmallCircle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Grating(benchmark::State& state) {
    Geometry shape = square_with_holes(static_cast<double>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(intersect_region_with_grating(shape, 0.35, 0.25 * MM));
}
BENCHMARK(BM_Grating)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The rows of the 300 mm fill with 20 holes, each cut against the outline segments near it.
void BM_Grating300mm20Holes(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    std::size_t runs = 0;
    for (auto _ : state) {
        Rows rows = intersect_region_with_grating(shape, 0, 0.25 * MM);
        runs = 0;
        for (const Row& row : rows) runs += row.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_Grating300mm20Holes)->Unit(benchmark::kMillisecond);

// The diagonal travel gratings of that fill cut where they cross, one thread: the work
// should grow with the pieces, not with the product of the line counts.
void BM_CutAtCrossings(benchmark::State& state) {
    Geometry shape = large_square_with_20_holes();
    const double spacing = 2 * MM * static_cast<double>(state.range(0)) / 4;
    auto lines = [&](double angle) {
        std::vector<std::vector<Point>> out;
        for (const Row& row : intersect_region_with_grating(shape, angle, spacing))
            for (const korvanell::Run& run : row) out.push_back({run.start, run.end});
        return out;
    };
    const auto a = lines(std::numbers::pi / 4), b = lines(-std::numbers::pi / 4);
    std::size_t pieces = 0;
    for (auto _ : state) {
        auto cut = cut_at_crossings(a, 0, a.size(), b);
        pieces = cut ? cut->size() : 0;
        benchmark::DoNotOptimize(cut);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pieces));
}
BENCHMARK(BM_CutAtCrossings)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The travel lines of a 200 mm fill, their cuts and weights shared among 1 to 8 threads.
void BM_TravelLines(benchmark::State& state) {
    Geometry shape = square_with_holes(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(travel_lines(shape, 0.35, true, nullptr, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TravelLines)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoutingGraphs(benchmark::State& state) {
    Geometry shape = square_with_holes(static_cast<double>(state.range(0)));
    std::vector<std::vector<Point>> segments;
    for (const auto& row : intersect_region_with_grating(shape, 0.35, 0.25 * MM))
        for (const auto& run : row) segments.push_back({run.start, run.end});
    for (auto _ : state) {
        FillGraph g = build_fill_stitch_graph(shape, segments, Point{0, 0}, Point{1e6, 1e6});
        graph_make_valid(g);
        FillGraph t = build_travel_graph(g, shape, 0.35, true);
        benchmark::DoNotOptimize(find_stitch_path(g, t, Point{0, 0}, Point{1e6, 1e6}, true));
    }
}
BENCHMARK(BM_RoutingGraphs)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Preparing a fill's outline: rounding it to the fill's grid, and the clamps that keep its
// travel inside. The fill element reads a circle as a collection of one polygon.
Geometry fine_outline(std::size_t points) {
    std::vector<Geometry> one;
    one.push_back(fine_circle(points));
    return Geometry::multi_polygon(std::move(one));
}

// The fill's rounding by the engine's snap rounding ...
void BM_FineCircleEnginePrecision(benchmark::State& state) {
    Geometry shape = fine_outline(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(shape.set_precision(1e-10));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleEnginePrecision)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// ... and vertex by vertex, which gives the same for such a shape.
void BM_FineCircleQuickPrecision(benchmark::State& state) {
    Geometry shape = fine_outline(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quick_set_precision(shape, 1e-10));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleQuickPrecision)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Three clamps of one outline with an inside test each, as two underlays and
// the top stitching of a fill make them; with range(1) set they share.
void BM_FineCircleThreeClamps(benchmark::State& state) {
    Geometry shape = fine_outline(static_cast<std::size_t>(state.range(0))).set_precision(1e-10);
    Geometry line = Geometry::line_string({{20 * MM, 55 * MM}, {90 * MM, 55 * MM}});
    for (auto _ : state) {
        std::optional<PolygonClampSharing> sharing;
        if (state.range(1)) sharing.emplace();
        for (int pass = 0; pass < 3; ++pass) benchmark::DoNotOptimize(PolygonClamp(shape.geometry_n(0)).keeps(line));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FineCircleThreeClamps)
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->Args({200'000, 0})
    ->Args({200'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
