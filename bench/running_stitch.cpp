// Running stitch along long paths and Eulerisation of grid graphs. Compare the
// per-vertex / per-node figures between sizes: they should stay flat (linear
// work), and the plain copy loop gives the machine's baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

#include "lib/graph/algorithms.h"
#include "lib/stitches/running_stitch.h"

using namespace korvanell;

namespace {

// Points advance 0.3 in x along a sine of height 20 that takes about 628 points per wave. Every
// 50th point, the first included, is lifted by 5, so the path has sharp spikes as well as gentle
// bends: point 0 is (0, 5), point 1 about (0.3, 0.2).
std::vector<Point> wavy_path(std::size_t n) {
    std::vector<Point> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i);
        pts.push_back({t * 0.3, 20 * std::sin(t * 0.01) + ((i % 50) == 0 ? 5.0 : 0.0)});
    }
    return pts;
}

void BM_CopyBaseline(benchmark::State& state) {
    auto path = wavy_path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<Point> copy(path);
        // Handing the pointer over keeps the optimiser from dropping a copy that nothing reads.
        benchmark::DoNotOptimize(copy.data());
    }
    // Points handled over all rounds, reported as points per second, so runs of different lengths
    // compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyBaseline)->Arg(100'000);

void BM_EvenRunningStitch(benchmark::State& state) {
    auto path = wavy_path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(even_running_stitch(path, {9.6}, 0.75));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvenRunningStitch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Takes the same path, 9.6 and 0.75 as BM_EvenRunningStitch, so compare it with that benchmark's
// run at 100,000 points.
void BM_StrictRunningStitch(benchmark::State& state) {
    auto path = wavy_path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(even_running_stitch(path, {9.6}, 0.75, 0.1, false));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrictRunningStitch)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_RandomRunningStitch(benchmark::State& state) {
    auto path = wavy_path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(random_running_stitch(path, {9.6}, 0.75, 0.1, "seed"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RandomRunningStitch)->Arg(100'000)->Unit(benchmark::kMillisecond);

using GridGraph = graph::Graph<std::pair<int, int>>;

// Each node links only to its right and lower neighbours, so no edge is added twice: side 22 gives
// 2 * 22 * 21 = 924 edges. A 1 by 1 grid adds none and stays empty.
GridGraph grid(int w, int h) {
    GridGraph g;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x + 1 < w) g.add_edge({x, y}, {x + 1, y});
            if (y + 1 < h) g.add_edge({x, y}, {x, y + 1});
        }
    return g;
}

// Side lengths give about 500 and 2,000 nodes; the odd nodes are the border's.
void BM_EulerizeGrid(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    GridGraph base = grid(side, side);
    for (auto _ : state) {
        // eulerize changes the graph in place, so each round needs a fresh copy; the time measured
        // includes that copy.
        GridGraph g = base;
        benchmark::DoNotOptimize(graph::eulerize(g));
    }
    // A plain count, not a rate: divide the time by it to get the per-node figure.
    state.counters["nodes"] = side * side;
}
BENCHMARK(BM_EulerizeGrid)->Arg(22)->Arg(45)->Unit(benchmark::kMillisecond);

void BM_EulerianCircuitGrid(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    GridGraph g = grid(side, side);
    // Run once, outside the timing: a circuit needs an even number of edges at every node, and
    // border nodes other than the corners start with three.
    graph::eulerize(g);
    for (auto _ : state) benchmark::DoNotOptimize(graph::eulerian_circuit(g));
    state.counters["nodes"] = side * side;
}
BENCHMARK(BM_EulerianCircuitGrid)->Arg(45)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
