// Building a stitch plan from many stitch groups: copying runs into colour blocks, lock
// stitches, jumps, colour changes and the short-stitch filter. The time per stitch should
// stay flat from 100k to 1M stitches.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"

namespace {

using namespace korvanell;

std::vector<StitchGroup> make_groups(int groups, int stitches_per_group) {
    const LockStitchPair locks{LockStitch(LockPosition::Start, "half_stitch"),
                               LockStitch(LockPosition::End, "back_forth", 100, 0.7 * PIXELS_PER_MM)};
    const ThreadColor colors[] = {ThreadColor("#c81e1e"), ThreadColor("#1e50c8"), ThreadColor("#1e961e")};
    std::vector<StitchGroup> out;
    out.reserve(static_cast<std::size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        std::vector<Stitch> run;
        run.reserve(static_cast<std::size_t>(stitches_per_group));
        // Every fourth group starts far away, so it jumps; the others continue the run.
        const double x0 = (g % 4 == 0) ? g * 50.0 : g * 2.0;
        for (int i = 0; i < stitches_per_group; ++i) {
            Stitch s(x0 + std::cos(i * 0.1) * 30.0, i * 0.05 * PIXELS_PER_MM * 8);
            s.add_tag(i == 0 ? "fill_row_start" : "fill_row");
            run.push_back(std::move(s));
        }
        out.emplace_back(colors[(g / 50) % 3], std::move(run), std::nullopt, g % 97 == 0, false, locks);
    }
    return out;
}

void BM_StitchGroupsToStitchPlan(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const int per_group = 1000;
    const auto input = make_groups(groups, per_group);
    for (auto _ : state) {
        auto plan = stitch_groups_to_stitch_plan(input, 3.0, 0.1);
        benchmark::DoNotOptimize(plan.num_stitches());
    }
    const auto stitches = static_cast<int64_t>(groups) * per_group;
    state.SetItemsProcessed(state.iterations() * stitches);
    state.SetComplexityN(stitches);
}

BENCHMARK(BM_StitchGroupsToStitchPlan)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
