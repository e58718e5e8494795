// A satin column sewn whole: the top layer and all three underlays of a long wavy satin, once
// ending at the column's end and once at an end point beside its middle, where every layer is
// split in two and the passes are joined by travel along the centre. The end point should cost
// little beyond the plain stitching.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/satin_shapes.h"
#include "host/document.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// A wavy satin `length` px long, 10 px wide, with a rung every 40 px and every underlay on,
// and a short stroke below its middle.
std::unique_ptr<host::Document> wavy_satin(int length) {
    const std::string middle = std::to_string(length / 2);
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace" )"
        R"(width="100000" height="200" viewBox="0 0 100000 200"><path id="satin" d=")" +
        bench::wavy_satin_path(length) +
        R"(" style="fill:none;stroke:#336699" korvanell:satin_column="true" )"
        R"(korvanell:center_walk_underlay="true" korvanell:contour_underlay="true" )"
        R"(korvanell:zigzag_underlay="true" korvanell:max_stitch_length_mm="2" )"
        R"(korvanell:random_width_increase_percent="5"/>)"
        R"(<path id="next" d="M )" +
        middle + ",150 L " + middle + R"(,190" style="fill:none;stroke:#000000"/></svg>)");
}

void stitch(benchmark::State& state, bool with_end_point) {
    bench::use_private_home_without_cache();
    auto doc = wavy_satin(static_cast<int>(state.range(0)));
    const host::Node node = doc->get_element_by_id("satin");
    const Stroke next(doc->get_element_by_id("next"));
    std::size_t stitches = 0;
    for (auto _ : state) {
        // A fresh element each time: its geometry and stitching are kept per element. The
        // rails and sections are read before the clock runs, as validation reads them first.
        state.PauseTiming();
        auto satin = std::make_unique<SatinColumn>(node);
        benchmark::DoNotOptimize(satin->flattened_sections().size());
        state.ResumeTiming();
        const std::vector<StitchGroup> groups = satin->to_stitch_groups(nullptr, with_end_point ? &next : nullptr);
        benchmark::DoNotOptimize(groups.data());
        state.PauseTiming();
        stitches = groups.empty() ? 0 : groups.front().stitches.size();
        state.ResumeTiming();
    }
    state.counters["stitches"] = static_cast<double>(stitches);
    state.SetComplexityN(state.range(0));
}

void BM_SatinStitchGroups(benchmark::State& state) { stitch(state, false); }
BENCHMARK(BM_SatinStitchGroups)->RangeMultiplier(2)->Range(2048, 8192)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SatinStitchGroupsWithEndPoint(benchmark::State& state) { stitch(state, true); }
BENCHMARK(BM_SatinStitchGroupsWithEndPoint)
    ->RangeMultiplier(2)
    ->Range(2048, 8192)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The rails cut at every rung: validation reads these before anything is stitched, and a
// satin split at its end point cuts each half again.
void BM_SatinSections(benchmark::State& state) {
    bench::use_private_home_without_cache();
    auto doc = wavy_satin(static_cast<int>(state.range(0)));
    const host::Node node = doc->get_element_by_id("satin");
    std::size_t sections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto satin = std::make_unique<SatinColumn>(node);
        benchmark::DoNotOptimize(satin->line_string_rungs().size());
        state.ResumeTiming();
        sections = satin->flattened_sections().size();
    }
    state.counters["sections"] = static_cast<double>(sections);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SatinSections)->RangeMultiplier(2)->Range(2048, 8192)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
