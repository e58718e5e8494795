// Drawing large stitch plans into a document, simple and realistic.

#include <benchmark/benchmark.h>

#include <cmath>

#include "host/document.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace {

using namespace korvanell;

// `stitches` stitches in ten colour blocks, a trim every 200 stitches.
StitchPlan make_plan(int stitches) {
    StitchPlan plan;
    // Integer division: 10,000 gives 1,000 stitches per block. A count not divisible by ten would
    // lose its remainder, while render() still counts the full argument as items.
    const int per_block = stitches / 10;
    for (int b = 0; b < 10; ++b) {
        ColorBlock block{ThreadColor(b * 25, 255 - b * 20, 128)};
        for (int i = 0; i < per_block; ++i) {
            StitchOptions o;
            o.trim = i % 200 == 199;
            // x advances by 2.7 and wraps at 300: i = 111 gives 299.7 and i = 112 gives 2.4. y
            // steps by 0.4 every 111 stitches, and b shifts each block by one unit.
            block.add_stitch(std::fmod(i * 2.7, 300.0), (i / 111) * 0.4 + b, o);
        }
        plan.add_color_block(std::move(block));
    }
    return plan;
}

void render(benchmark::State& state, bool realistic) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Only the drawing is timed, not making and freeing the document.
        state.PauseTiming();
        auto doc = host::Document::parse(
            "<svg xmlns='http://www.w3.org/2000/svg' width='300mm' height='300mm' viewBox='0 0 300 300'/>");
        state.ResumeTiming();
        benchmark::DoNotOptimize(render_stitch_plan(doc->root(), plan, realistic));
        state.PauseTiming();
        // Freed explicitly while the clock is paused; left to the end of the loop body, the
        // destructor would run after timing resumes.
        doc.reset();
        state.ResumeTiming();
    }
    // Items are stitches, so the rates for 10,000 and 100,000 compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RenderSimple(benchmark::State& state) { render(state, false); }
void BM_RenderRealistic(benchmark::State& state) { render(state, true); }

BENCHMARK(BM_RenderSimple)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRealistic)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
