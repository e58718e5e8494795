// Centre lines of long bars 20 mm wide. The outline is resampled at 1 px, so a bar four times
// as long has about four times the outline points and Voronoi edges; the pairing of the
// skeleton's dead ends must stay near linear in them, so four times the length should cost
// at most about six times the time.

#include <benchmark/benchmark.h>

#include "lib/extensions/fill/fill_to_stroke.h"
#include "lib/svg/units.h"

using namespace korvanell;

namespace {

void BM_BarCentreLine(benchmark::State& state) {
    const double length = static_cast<double>(state.range(0)) * PIXELS_PER_MM;
    const double width = 20 * PIXELS_PER_MM;
    const Geometry bar = Geometry::polygon({{0, 0}, {length, 0}, {length, width}, {0, width}});
    const double threshold = 10 * PIXELS_PER_MM;
    std::size_t lines = 0;
    for (auto _ : state) {
        const std::vector<Geometry> centre = FillToStroke::_get_centerline(bar, threshold);
        lines = centre.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

}  // namespace

BENCHMARK(BM_BarCentreLine)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);
