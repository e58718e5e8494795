// The density map of a large design: neighbour counts and one marker circle per stitch. Both
// should grow in proportion to the stitches: twice the stitches, about twice the time; and the
// counts should cost about the same at the dialog's largest radius, where a circle takes in
// the whole design, as at the smallest.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "host/document.h"
#include "lib/extensions/inspect/density_map.h"
#include "lib/svg/units.h"

using namespace korvanell;

namespace {

// Fill-like rows: stitches 2.5 mm apart along rows 0.4 mm apart, each row offset a little
// from the one before, over a page-sized area.
StitchPlan fill_plan(std::size_t stitches) {
    constexpr std::size_t per_row = 80;
    StitchPlan plan;
    std::vector<Stitch> block;
    block.reserve(stitches);
    for (std::size_t i = 0; i < stitches; ++i) {
        const std::size_t row = i / per_row;
        const double x = (static_cast<double>(i % per_row) * 2.5 + static_cast<double>(row % 7) * 0.35) * PIXELS_PER_MM;
        const double y = static_cast<double>(row) * 0.4 * PIXELS_PER_MM;
        block.emplace_back(x, y);
    }
    plan.new_color_block(ThreadColor("#336699"), std::move(block));
    return plan;
}

void BM_StitchDensity(benchmark::State& state) {
    const StitchPlan plan = fill_plan(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(get_stitch_density(plan, 0.5 * PIXELS_PER_MM));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StitchDensity)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The markers of a design of `stitches` stitches with the colours' rules, each run on a
// fresh layer whose making and freeing are not timed.
void time_markers(benchmark::State& state, std::size_t stitches, const DensityOption& red,
                  const DensityOption& yellow) {
    const StitchPlan plan = fill_plan(stitches);
    for (auto _ : state) {
        state.PauseTiming();
        auto document = host::Document::create();
        host::Node layer = document->root().add_child("svg:g");
        const std::array<host::Node, 3> groups = create_color_groups(layer);
        state.ResumeTiming();
        color_block_to_density_markers(document->root(), groups, plan, red, yellow, 0.5);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stitches));
}

// The markers at the largest radius the dialog offers, with the thresholds at the default (6)
// and at the largest the dialog offers (1000).
void BM_DensityLargestRadius(benchmark::State& state) {
    const long long threshold = state.range(1);
    time_markers(state, static_cast<std::size_t>(state.range(0)), {threshold, 100}, {threshold / 2, 100});
}
BENCHMARK(BM_DensityLargestRadius)
    ->Args({125000, 6})
    ->Args({250000, 6})
    ->Args({250000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_DensityMarkers(benchmark::State& state) {
    time_markers(state, static_cast<std::size_t>(state.range(0)), {6, 0.5}, {3, 0.5});
}
BENCHMARK(BM_DensityMarkers)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
