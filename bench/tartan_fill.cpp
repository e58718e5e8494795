// Tartan fill of a square with a busy sett (many stripes, narrow lines among them) at the fill
// element's default spacing, plain and herringbone. The work grows with the area: doubling the
// side should cost about four times as much, never much more.

#include <benchmark/benchmark.h>

#include "lib/stitches/tartan_fill.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

TartanFillParams busy_params(double herringbone_mm) {
    TartanFillParams p;
    p.settings = tartan::Settings{{"palette",
                                   "(#0A3D1F)/12.0 (#101010)6.0 (#C8102E)0.8 (#101010)4.0 (#1E3A8A)8.0 (#F2C14E)0.6 "
                                   "(#1E3A8A)3.0 (#FFFFFF)/1.5"},
                                  {"rotate", 0.0},
                                  {"offset_x", 0.0},
                                  {"offset_y", 0.0},
                                  {"symmetry", true},
                                  {"scale", 100},
                                  {"min_stripe_width", 1.0}};
    p.herringbone_width = herringbone_mm * MM;
    p.rows_per_thread = 2;
    p.tartan_angle = -45;
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 4 * MM;
    p.staggers = 4;
    p.running_stitch_length = 2.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.bean_stitch_repeats = {0};
    return p;
}

void run(benchmark::State& state, double herringbone_mm) {
    const double side = static_cast<double>(state.range(0)) * MM;
    const Geometry square = Geometry::box(0, 0, side, side);
    const TartanFillParams p = busy_params(herringbone_mm);
    std::size_t stitches = 0, groups = 0;
    for (auto _ : state) {
        auto result = tartan_fill(square, p, Point(0, 0), Point(side, side));
        groups = result.size();
        stitches = 0;
        for (const auto& g : result) stitches += g.stitches.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["groups"] = static_cast<double>(groups);
}

void BM_TartanFillPlain(benchmark::State& state) { run(state, 0); }
BENCHMARK(BM_TartanFillPlain)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_TartanFillHerringbone(benchmark::State& state) { run(state, 5); }
BENCHMARK(BM_TartanFillHerringbone)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
