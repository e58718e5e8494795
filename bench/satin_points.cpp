// Needle pairs along a satin column: the top layer's pairs (with random width and spacing)
// and the dense centre-line sampling, on wavy satins of growing length. Doubling the length
// should about double the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/satin_shapes.h"
#include "host/document.h"
#include "lib/elements/satin_column.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// A wavy satin `length` px long, 10 px wide, with a rung every 40 px.
std::unique_ptr<host::Document> wavy_satin(int length) {
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace" )"
        R"(width="100000" height="100" viewBox="0 0 100000 100"><path id="satin" d=")" +
        bench::wavy_satin_path(length) +
        R"(" style="fill:none;stroke:#336699" korvanell:satin_column="true" )"
        R"(korvanell:random_width_increase_percent="5" korvanell:random_zigzag_spacing_percent="10"/></svg>)");
}

void plot(benchmark::State& state, bool top_layer) {
    bench::use_private_home_without_cache();
    auto doc = wavy_satin(static_cast<int>(state.range(0)));
    const host::Node node = doc->get_element_by_id("satin");
    std::size_t pairs = 0;
    for (auto _ : state) {
        // A fresh element each time: the pairs of one argument set are kept per element.
        state.PauseTiming();
        auto satin = std::make_unique<SatinColumn>(node);
        benchmark::DoNotOptimize(satin->flattened_sections().size());
        state.ResumeTiming();
        if (top_layer) {
            pairs = satin->plot_points_on_rails(satin->zigzag_spacing(), satin->pull_compensation_px(), {0, 0}, true)
                        .size();
        } else {
            pairs = satin->_get_center_line_stitches(50).size();
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.SetComplexityN(state.range(0));
}

void BM_SatinTopLayerPairs(benchmark::State& state) { plot(state, true); }
BENCHMARK(BM_SatinTopLayerPairs)->RangeMultiplier(2)->Range(2048, 16384)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SatinCenterLine(benchmark::State& state) { plot(state, false); }
BENCHMARK(BM_SatinCenterLine)->RangeMultiplier(2)->Range(2048, 16384)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
