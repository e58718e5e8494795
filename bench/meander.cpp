// Meander fill of squares of 100 and 200 mm with each bundled tile. Doubling the side
// quadruples the tile graph; the time should grow about as much (at most five times).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/stitches/meander_fill.h"
#include "lib/svg/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double MM = PIXELS_PER_MM;

const std::vector<Tile>& tiles() {
    static const std::vector<Tile> list = load_tiles({std::filesystem::path(KORVANELL_SOURCE_DIR) / "resources/tiles"});
    return list;
}

void BM_MeanderFill(benchmark::State& state, const std::string& pattern) {
    const double side = static_cast<double>(state.range(0)) * MM;
    const Geometry square = Geometry::box(0, 0, side, side);
    MeanderFillParams p;
    p.meander_pattern = pattern;
    p.random_seed = "bench";
    p.running_stitch_length = 2.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    std::size_t stitches = 0;
    for (auto _ : state) {
        auto points = meander_fill(tiles(), p, square, square, 0, std::nullopt, std::nullopt);
        stitches = points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}

}  // namespace

BENCHMARK_CAPTURE(BM_MeanderFill, bricks, std::string("bricks"))->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeanderFill, diamonds, std::string("diamonds"))->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeanderFill, grid, std::string("grid"))->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
