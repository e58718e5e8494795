// Colour reduction of a photograph-like raster (smooth gradients with noise, almost every
// pixel a colour of its own) to 5 colours, at 1000 x 1000 pixels and four times as many. The
// time should grow no faster than the pixels (compare the per-pixel figures).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "lib/utils/quantize.h"
#include "lib/utils/raster.h"

using namespace korvanell;

namespace {

Raster photo(int side) {
    Raster img(side, side);
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 27) - 16;
            auto ch = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + noise, 0, 255)); };
            img.at(x, y) = Rgba{ch(255 * x / side), ch(255 * y / side), ch(255 * (x + y) / (2 * side)), 255};
        }
    return img;
}

void BM_Quantize(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const auto method = static_cast<QuantizeMethod>(state.range(1));
    const Raster source = photo(side);
    for (auto _ : state) {
        Raster img = source;
        map_to_palette(img, quantize_palette(img, 5, method, 5));
        benchmark::DoNotOptimize(img.pixels().data());
    }
    const double pixels = double(side) * side;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Quantize)->ArgsProduct({{1000, 2000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
