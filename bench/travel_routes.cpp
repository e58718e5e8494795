// The travel routes of a 300 mm fill with 20 holes: a shortest route through the travel graph
// for every travel of the stitch path, each as the graph stands at its step. The graphs and
// the path are built once; the routes are searched on
// the calling thread alone (Arg 1) or shared with the workers (Arg 0).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/shapes.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "lib/workers.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

struct Routing {
    FillGraph fill_graph, travel_graph;
    StitchPath path;
};

Routing routing(double angle) {
    const Geometry shape = bench::large_square_with_20_holes();
    std::vector<std::vector<Point>> segments;
    for (const Row& row : intersect_region_with_grating(shape, angle, 0.25 * MM))
        for (const Run& run : row) segments.push_back({run.start, run.end});
    Routing r;
    r.fill_graph = build_fill_stitch_graph(shape, segments, std::nullopt, std::nullopt);
    graph_make_valid(r.fill_graph);
    r.travel_graph = build_travel_graph(r.fill_graph, shape, angle, true);
    r.path =
        collapse_sequential_outline_edges(find_stitch_path(r.fill_graph, r.travel_graph, std::nullopt), r.fill_graph);
    return r;
}

void BM_TravelRoutes300mm20Holes(benchmark::State& state) {
    static const Routing r = routing(0);
    const LoopsHere here(state.range(0) != 0);
    std::size_t travels = 0, points = 0;
    for (auto _ : state) {
        auto routes = travel_routes(r.path, r.travel_graph, r.fill_graph);
        travels = points = 0;
        for (const auto& route : routes) travels += route.empty() ? 0 : 1, points += route.size();
        benchmark::DoNotOptimize(routes.data());
    }
    state.counters["nodes"] = static_cast<double>(r.travel_graph.number_of_nodes());
    state.counters["travels"] = static_cast<double>(travels);
    state.counters["route_points"] = static_cast<double>(points);
}
BENCHMARK(BM_TravelRoutes300mm20Holes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
