// Auto-satin routing of many satin columns of 100 mm each, laid out in a grid so that every
// satin is a part of its own: the unordered scheme then compares every pair of parts, and
// each comparison is an indexed nearest-point search between two satins' nodes. The time
// per candidate pair should stay about the same between the sizes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/elements/satin_column.h"
#include "lib/routing/auto_satin.h"
#include "lib/routing/autoroute.h"
#include "lib/svg/units.h"

using namespace korvanell;

namespace {

struct SatinGrid {
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<SatinColumn>> satins;
    std::vector<const EmbroideryElement*> list;

    explicit SatinGrid(std::size_t count) {
        const double length = 100 * PIXELS_PER_MM;
        std::string body;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(i % 10) * (length + 20);
            const double y = static_cast<double>(i / 10) * 30;
            const auto n = [](double v) { return std::to_string(v); };
            body += "<path id='s" + std::to_string(i) +
                    "' korvanell:satin_column='True' style='fill:none;stroke:blue' d='M " + n(x) + "," + n(y) + " L " +
                    n(x + length) + "," + n(y) + " M " + n(x) + "," + n(y + 10) + " L " + n(x + length) + "," +
                    n(y + 10) + "'/>";
        }
        document = host::Document::parse(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'>" + body +
            "</svg>");
        for (std::size_t i = 0; i < count; ++i) {
            satins.push_back(std::make_unique<SatinColumn>(document->get_element_by_id("s" + std::to_string(i))));
            list.push_back(satins.back().get());
        }
        // The centre lines are computed once per satin; the benchmarks measure the routing.
        for (const auto& s : satins) s->center_line();
    }
};

// Graph, jumps, ends, walk and operations: everything before the document is changed.
void BM_AutoSatinRoute(benchmark::State& state) {
    const SatinGrid grid(static_cast<std::size_t>(state.range(0)));
    const bool preserve_order = state.range(1) != 0;
    for (auto _ : state) {
        RoutingGraph graph = build_auto_satin_graph(grid.list, preserve_order);
        add_jumps(graph, grid.list, preserve_order, false);
        const auto ends = get_starting_and_ending_nodes(graph, grid.list, preserve_order, std::nullopt, std::nullopt);
        const auto walk = find_path(graph, ends->first, ends->second);
        benchmark::DoNotOptimize(collapse_sequential_segments(path_to_operations(graph, walk)).size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoSatinRoute)
    ->ArgNames({"satins", "ordered"})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

// The jump candidates alone, counted per pair of parts.
void BM_AutoSatinJumpCandidates(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const SatinGrid grid(count);
    const RoutingGraph graph = build_auto_satin_graph(grid.list, false);
    for (auto _ : state) benchmark::DoNotOptimize(possible_jumps(graph).size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count * (count - 1) / 2));
}
BENCHMARK(BM_AutoSatinJumpCandidates)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
