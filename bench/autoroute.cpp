// Automatic routing of running-stitch strokes. The strokes are short lines scattered over an
// area that grows with their number, so that each has about as many neighbours at every
// size: the splitter's cost should then grow about as the number of strokes (the tree finds
// the near pairs), while the jump candidates grow with the square of the number of parts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/elements/stroke.h"
#include "lib/routing/auto_run.h"
#include "lib/routing/autoroute.h"

using namespace korvanell;

namespace {

struct Scattered {
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<Stroke>> strokes;
    std::vector<const Stroke*> list;

    explicit Scattered(std::size_t count) {
        std::mt19937 random(1);
        // About one stroke per 60 x 60 px.
        const double side = 60.0 * std::sqrt(static_cast<double>(count));
        std::uniform_real_distribution<double> where(0.0, side), step(-30.0, 30.0);
        std::string body;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = where(random), y = where(random);
            body += "<path id='s" + std::to_string(i) + "' style='fill:none;stroke:black' d='M " + std::to_string(x) +
                    "," + std::to_string(y) + " L " + std::to_string(x + step(random)) + "," +
                    std::to_string(y + step(random)) + " L " + std::to_string(x + step(random)) + "," +
                    std::to_string(y + step(random)) + "'/>";
        }
        document = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'>" + body + "</svg>");
        for (std::size_t i = 0; i < count; ++i) {
            strokes.push_back(std::make_unique<Stroke>(document->get_element_by_id("s" + std::to_string(i))));
            list.push_back(strokes.back().get());
        }
        // The strokes' lines are computed once per element; the benchmarks measure the routing.
        for (const Stroke* s : list) s->as_multi_line_string();
    }
};

void BM_LineSegments(benchmark::State& state) {
    const Scattered design(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LineSegments(design.list).segments.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LineSegments)->Arg(500)->Arg(2'000)->Unit(benchmark::kMillisecond);

// `count` separate pieces in a grid: as many parts as pieces.
RoutingGraph separate_parts(std::size_t count) {
    RoutingGraph graph = make_routing_graph(false);
    const auto columns = static_cast<std::size_t>(std::sqrt(static_cast<double>(count))) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const Point a(20.0 * static_cast<double>(i % columns), 20.0 * static_cast<double>(i / columns));
        const Point b(a.x + 5, a.y + 3), c(a.x + 8, a.y - 2);
        for (const Point& p : {a, b, c}) add_route_node(graph, route_node(p), p);
        graph.add_edge(route_node(a), route_node(b));
        graph.add_edge(route_node(b), route_node(c));
    }
    return graph;
}

void BM_PossibleJumps(benchmark::State& state) {
    const RoutingGraph graph = separate_parts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(possible_jumps(graph).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PossibleJumps)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The whole route of a few hundred strokes, short of writing it into the document: cutting,
// the graph, the jumps, the walk and its labels.
void BM_RouteStrokes(benchmark::State& state) {
    const Scattered design(static_cast<std::size_t>(state.range(0)));
    const std::vector<const EmbroideryElement*> elements(design.list.begin(), design.list.end());
    for (auto _ : state) {
        RoutingGraph graph = build_autorun_graph(LineSegments(design.list).segments, false);
        add_jumps(graph, elements, false);
        const auto ends = get_starting_and_ending_nodes(graph, elements, false, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(label_passes(find_path(graph, ends->first, ends->second)).size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RouteStrokes)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
