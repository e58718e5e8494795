// Opening a machine file: reading it, drawing its runs and placing the trim symbols round the
// runs' outlines. Tracing an outline costs the run's stitches, not the crossings of its
// stitches, so twice the stitches should cost about twice the time, however tangled the runs.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "lib/input.h"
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

void open_design(benchmark::State& state, const std::string& path) {
    for (auto _ : state) benchmark::DoNotOptimize(generate_stitch_plan(path, "symbols"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(path);
}

void BM_OpenFillDesign(benchmark::State& state) { open_design(state, fill_design(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_OpenFillDesign)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_OpenTangledRun(benchmark::State& state) {
    open_design(state, tangled_design(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenTangledRun)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
