// The travel routes of a 300 mm fill with 20 holes: a shortest route through the travel graph
// for every travel of the stitch path, each as the graph stands at its step. The graphs and
// the path are built once; the routes are searched on
// the calling thread alone (Arg 1) or shared with the workers (Arg 0).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/stitches/auto_fill.h"
#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "lib/workers.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

Geometry square_with_20_holes() {
    const double s = 300 * MM;
    std::vector<std::vector<Point>> holes;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            double cx = (30 + i * 60 + (j % 2 ? 15 : 0)) * MM, cy = (37.5 + j * 75) * MM;
            std::vector<Point> ring;
            for (int k = 63; k >= 0; --k) {
                double a = 2 * std::numbers::pi * k / 64;
                ring.push_back({cx + 12 * MM * std::cos(a), cy + 12 * MM * std::sin(a)});
            }
            holes.push_back(std::move(ring));
        }
    return Geometry::polygon({{0, 0}, {s, 0}, {s, s}, {0, s}}, holes);
}

struct Routing {
    FillGraph fill_graph, travel_graph;
    StitchPath path;
};

Routing routing(double angle) {
    const Geometry shape = square_with_20_holes();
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
