// Pixelation of 20 overlapping fills on one shared grid: about 10,000 boxes of 3 mm, and four
// times as many over a field twice as wide. The time should grow no faster than the boxes
// (compare the per-box figures).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/utils/pixelate.h"
#include "lib/svg/units.h"

using namespace korvanell;

namespace {

constexpr double BOX = 3 * PIXELS_PER_MM;
const char* COLORS[] = {"red", "blue", "lime", "#123456", "orange"};

// 20 discs spread over a square field `side` boxes wide, each overlapping its neighbours.
std::unique_ptr<host::Document> field(int side) {
    std::string body;
    const double extent = side * BOX;
    for (int i = 0; i < 20; ++i) {
        const double cx = extent * (0.2 + 0.6 * ((i * 7) % 20) / 19.0);
        const double cy = extent * (0.2 + 0.6 * ((i * 11) % 20) / 19.0);
        const double r = extent * 0.22;
        std::string d = "M";
        for (int k = 0; k < 90; ++k) {
            const double a = 2 * std::numbers::pi * k / 90;
            d += " " + std::to_string(cx + r * std::cos(a)) + "," + std::to_string(cy + r * std::sin(a));
        }
        body += "<path id=\"f" + std::to_string(i) + "\" style=\"fill:" + COLORS[i % 5] + "\" d=\"" + d + " Z\"/>";
    }
    return host::Document::parse(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
        "width=\"4000\" height=\"4000\" viewBox=\"0 0 4000 4000\">" +
        body + "<g id=\"out\"/></svg>");
}

void BM_PixelateMultiple(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    auto doc = field(side);
    CrossStitchSettings settings = {{"box_x", 3.0},
                                    {"box_y", 3.0},
                                    {"coverage", 50},
                                    {"grid_offset", "0"},
                                    {"align_with_canvas", true},
                                    {"nodes", false}};
    std::vector<std::unique_ptr<FillStitch>> fills;
    std::vector<const FillStitch*> order;
    for (int i = 0; i < 20; ++i) {
        fills.push_back(std::make_unique<FillStitch>(doc->get_element_by_id("f" + std::to_string(i))));
        order.push_back(fills.back().get());
        fills.back()->cached_shape();  // the shapes are read before the pixelation starts
    }
    std::size_t paths = 0;
    for (auto _ : state) {
        host::Node out = doc->create_element("svg:g");
        pixelate_multiple(out, order, settings);
        paths = out.descendants().size();
        benchmark::DoNotOptimize(paths);
    }
    const double boxes = double(side) * side;
    state.counters["boxes"] = boxes;
    state.counters["paths"] = static_cast<double>(paths);
    state.counters["us_per_box"] =
        benchmark::Counter(boxes * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PixelateMultiple)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
