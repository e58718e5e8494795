// Opening a machine file: reading it, drawing its runs and placing the trim symbols round the
// runs' outlines. Tracing an outline costs the run's stitches, not the crossings of its
// stitches nor the size of its box, so twice the stitches should cost about twice the time,
// however tangled or spread the runs. The crafted designs are those of tests/lib/crafted_runs.h;
// each should open in well under 5 s and 500 MB (run the program on the file the benchmark
// leaves with KORVANELL_BENCH_KEEP set, under /usr/bin/time -v, for the memory).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "lib/input.h"
#include "tests/lib/crafted_runs.h"
#include "tormelay/tormelay.h"

namespace {

using namespace korvanell;
namespace fs = std::filesystem;

fs::path design_path(const std::string& name) {
    return fs::temp_directory_path() / ("korvanell_bench_import_" + std::to_string(::getpid()) + "_" + name);
}

// A design as fills stitch it, in tenths of a millimetre: patches of about 3000 stitches,
// rows 0.4 mm apart of stitches 3 mm long, each patch ending in a trim, side by side.
std::string fill_design(int stitches) {
    const fs::path path = design_path("fill_" + std::to_string(stitches) + ".pes");
    tormelay::EmbPattern pattern;
    pattern.add_thread(0x336699);
    const int per_patch = 3000, per_row = 15;
    for (int i = 0; i < stitches; ++i) {
        const int patch = i / per_patch, in_patch = i % per_patch;
        const int row = in_patch / per_row, along = in_patch % per_row;
        const double x = (patch % 10) * 500 + (row % 2 ? per_row - 1 - along : along) * 30 + (row % 3) * 7;
        const double y = (patch / 10) * 500 + row * 4;
        pattern.stitch_abs(x, y);
        if (in_patch == per_patch - 1) pattern.trim();
    }
    tormelay::write(pattern, path.string());
    return path.string();
}

// One tangled run: a random walk of stitches 1 to 4 mm long that keeps within a 40 mm square,
// crossing itself over and over, ending in a trim (and two stitches after it, as a file ends
// with no trim).
std::string tangled_design(int stitches) {
    const fs::path path = design_path("tangled_" + std::to_string(stitches) + ".pes");
    tormelay::EmbPattern pattern;
    pattern.add_thread(0x993366);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double x = 0, y = 0;
    for (int i = 0; i < stitches; ++i) {
        const double length = 10 + 30 * unit(rng), angle = 2 * M_PI * unit(rng);
        x = std::clamp(x + length * std::cos(angle), -200.0, 200.0);
        y = std::clamp(y + length * std::sin(angle), -200.0, 200.0);
        pattern.stitch_abs(x, y);
    }
    pattern.trim();
    pattern.stitch_abs(300, 300);
    pattern.stitch_abs(310, 300);
    tormelay::write(pattern, path.string());
    return path.string();
}

// As File > Open runs the program: the design drawn as a document to write, and written.
void open_design(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<host::Document> document = generate_stitch_plan(path, "symbols", ImportedDesign::to_write);
        std::size_t bytes = 0;
        document->write_to([&](std::string_view piece) { bytes += piece.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (!std::getenv("KORVANELL_BENCH_KEEP")) fs::remove(path);
}

void BM_OpenFillDesign(benchmark::State& state) { open_design(state, fill_design(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_OpenFillDesign)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_OpenTangledRun(benchmark::State& state) {
    open_design(state, tangled_design(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenTangledRun)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The crafted designs, each written once as a DST file (Arg 0 of their benchmark).
using crafted::Point;

std::string crafted_design(const std::string& name) {
    static const std::vector<std::pair<std::string, std::function<tormelay::EmbPattern()>>> designs = {
        // 967 stitches crossing one another and a 680 mm tail, in one run.
        {"tangle_tail",
         [] {
             std::vector<Point> run = crafted::tangle(967);
             crafted::add_tail(run, 680);
             return crafted::design({run});
         }},
        // 1024 stitches of a zig-zag, each crossing 50 others, with the same tail.
        {"zigzag_tail",
         [] {
             std::vector<Point> run = crafted::crossing_zigzag(967, 50);
             crafted::add_tail(run, 680);
             return crafted::design({run});
         }},
        // 1000 such runs, 3 MB.
        {"tangle_tails",
         [] {
             return crafted::design(crafted::side_by_side(1000, 200, [] {
                 std::vector<Point> run = crafted::tangle(967);
                 crafted::add_tail(run, 680);
                 return run;
             }));
         }},
        // One run of 1,000,001 stitches ended by a trim.
        {"long_run", [] { return crafted::design({crafted::rows(1'000'001)}); }},
        // 193,000 runs of 2 stitches, each trimmed.
        {"small_runs",
         [] {
             return crafted::design(crafted::side_by_side(193'000, 50, [] {
                 return std::vector<Point>{{0, 0}, {30, 10}};
             }));
         }},
        // 162,000 colour blocks of one trimmed run of 2 stitches.
        {"small_blocks",
         [] {
             return crafted::design(crafted::side_by_side(162'000, 50,
                                                          [] {
                                                              return std::vector<Point>{{0, 0}, {30, 10}};
                                                          }),
                                    true);
         }},
        // 31,000 runs of 17 stitches spread over 102 mm each.
        {"staircases",
         [] { return crafted::design(crafted::side_by_side(31'000, 100, [] { return crafted::staircase(17); })); }},
    };
    for (const auto& [design_name, make] : designs) {
        if (design_name != name) continue;
        const fs::path path = design_path(name + ".dst");
        tormelay::EmbPattern pattern = make();
        tormelay::write(pattern, path.string());
        return path.string();
    }
    throw std::invalid_argument("no crafted design " + name);
}

void BM_OpenCraftedDesign(benchmark::State& state, const std::string& name) {
    open_design(state, crafted_design(name));
}
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, tangle_tail, std::string("tangle_tail"))->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, zigzag_tail, std::string("zigzag_tail"))->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, tangle_tails, std::string("tangle_tails"))
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, long_run, std::string("long_run"))->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, small_runs, std::string("small_runs"))->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, small_blocks, std::string("small_blocks"))
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCraftedDesign, staircases, std::string("staircases"))->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
