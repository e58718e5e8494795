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

#include "host/document.h"
#include "lib/elements/satin_column.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// A wavy satin `length` px long, 10 px wide, with a rung every 40 px.
std::unique_ptr<host::Document> wavy_satin(int length) {
    auto y = [](int x) { return 20.0 * std::sin(x / 50.0) + 30.0; };
    std::string rail0 = "M", rail1 = "M", rungs;
    for (int x = 0; x <= length; ++x) {
        rail0 += " " + std::to_string(x) + "," + std::to_string(y(x));
        rail1 += " " + std::to_string(x) + "," + std::to_string(y(x) + 10.0);
    }
    for (int x = 20; x < length; x += 40)
        rungs += " M " + std::to_string(x) + "," + std::to_string(y(x) - 2) + " L " + std::to_string(x) + "," +
                 std::to_string(y(x) + 12);
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace" )"
        R"(width="100000" height="100" viewBox="0 0 100000 100"><path id="satin" d=")" +
        rail0 + " " + rail1 + rungs +
        R"(" style="fill:none;stroke:#336699" korvanell:satin_column="true" )"
        R"(korvanell:random_width_increase_percent="5" korvanell:random_zigzag_spacing_percent="10"/></svg>)");
}

void plot(benchmark::State& state, bool top_layer) {
    static const bool home = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("korvanell-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        global_settings().set("cache_size", 0);
        return true;
    }();
    (void)home;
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
