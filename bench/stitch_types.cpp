// Every stitch type other than tatami, through the element pipeline (cache off, default parameters,
// underlays included), on the square with 20 round holes that bench/make_fill_documents.py writes at
// 300 mm, here at sides a doubling apart (a satin ring and a ripple outline of the same size for the
// stroke types). The stitch count is the complexity's n: the fit against n log n, its RMS and the
// time per stitch show whether a doubling of the size costs more than its stitches do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>

#include "bench/satin_shapes.h"
#include "host/document.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"

namespace {

using namespace korvanell;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// A closed polygon of n points on a circle, as path data.
std::string ring(double cx, double cy, double r, int n, bool reverse = false) {
    std::string d = "M";
    for (int k = 0; k < n; ++k) {
        const int i = reverse ? n - 1 - k : k;
        const double a = 2 * std::numbers::pi * i / n;
        d += k ? " L " : " ";
        d += number(cx + r * std::cos(a));
        d += ',';
        d += number(cy + r * std::sin(a));
    }
    return d + " Z";
}

// The 300 mm design scaled to a side of `size` mm: 5 x 4 staggered holes, 24 mm across at 300 mm.
std::string holes_path(double size) {
    const double s = size / 300;
    const std::string side = number(size);
    std::string d = "M 0,0 L ";
    d += side + ",0 L " + side + "," + side + " L 0," + side + " Z";
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            d += ' ';
            d += ring((30 + i * 60 + (j % 2 ? 15 : 0)) * s, (37.5 + j * 75) * s, 12 * s, 64, true);
        }
    return d;
}

std::unique_ptr<host::Document> document(double size, const std::string& body, const std::string& defs = "") {
    const std::string side = number(size);
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:korvanell="http://korvanell.org/namespace" width=")" +
        side + "mm\" height=\"" + side + "mm\" viewBox=\"0 0 " + side + " " + side + "\">" + defs +
        R"(<g inkscape:groupmode="layer" id="layer">)" + body + "</g></svg>");
}

std::unique_ptr<host::Document> fill_document(double size, const std::string& method, const std::string& paint = "",
                                              const std::string& more = "", const std::string& extra = "",
                                              const std::string& defs = "") {
    return document(size,
                    "<path id=\"shape\" style=\"fill:" + (paint.empty() ? std::string("#3949ab") : paint) +
                        ";fill-rule:evenodd;stroke:none\" korvanell:fill_method=\"" + method + "\" " + more + " d=\"" +
                        holes_path(size) + "\"/>" + extra,
                    defs);
}

std::unique_ptr<host::Document> guided_document(double size) {
    std::string d = "M";
    for (int x = -10; x <= 310; x += 5)
        d += (x > -10 ? " L " : " ") + number(x * size / 300) + "," +
             number((150 + 40 * std::sin(x / 40.0)) * size / 300);
    return fill_document(size, "guided_fill", "", "",
                         "<path id=\"guide\" style=\"fill:none;stroke:#000000;marker-start:url(#korvanell-guide-line-"
                         "marker)\" d=\"" +
                             d + "\"/>");
}

std::unique_ptr<host::Document> gradient_document(double size) {
    return fill_document(size, "linear_gradient_fill", "url(#gradient)", "", "",
                         "<defs><linearGradient id=\"gradient\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" "
                         "x2=\"" +
                             number(size) + "\" y2=\"" + number(size) +
                             "\"><stop offset=\"0\" stop-color=\"#c62828\"/><stop offset=\"1\" "
                             "stop-color=\"#1565c0\"/></linearGradient></defs>");
}

std::unique_ptr<host::Document> tartan_document(double size) {
    return fill_document(size, "tartan_fill", "",
                         R"(korvanell:tartan='{"palette": "(#c62828)/24 (#1b5e20)/16 (#ffffff)/4 (#0d47a1)/20", )"
                         R"("rotate": 0.0, "offset_x": 0.0, "offset_y": 0.0, "symmetry": true, "scale": 100, )"
                         R"("min_stripe_width": 1.0}')");
}

// A ring `size` across and size/15 wide with the three underlays, a rung every 30 degrees.
std::unique_ptr<host::Document> satin_document(double size) {
    const double c = size / 2, outer = size / 2, inner = size / 2 - size / 15;
    std::string d = ring(c, c, outer, 720) + " " + ring(c, c, inner, 720);
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * std::numbers::pi * (k + 0.5) / 12;
        const double in = inner - size / 100, out = outer + size / 100;
        d += " M " + number(c + in * std::cos(a)) + "," + number(c + in * std::sin(a)) + " L " +
             number(c + out * std::cos(a)) + "," + number(c + out * std::sin(a));
    }
    return document(size,
                    "<path id=\"shape\" style=\"fill:none;stroke:#3949ab;stroke-width:1\" "
                    "korvanell:satin_column=\"True\" korvanell:center_walk_underlay=\"True\" "
                    "korvanell:contour_underlay=\"True\" korvanell:zigzag_underlay=\"True\" d=\"" +
                        d + "\"/>");
}

std::unique_ptr<host::Document> ripple_document(double size) {
    const std::string s = number(size);
    return document(size,
                    "<path id=\"shape\" style=\"fill:none;stroke:#3949ab;stroke-width:1\" "
                    "korvanell:stroke_method=\"ripple_stitch\" d=\"M 0,0 L " +
                        s + ",0 L " + s + "," + s + " L 0," + s + " Z\"/>");
}

template <class Element>
void embroider(benchmark::State& state, const host::Document& doc) {
    bench::use_private_home_without_cache();
    std::size_t stitches = 0;
    for (auto _ : state) {
        Element element(doc.get_element_by_id("shape"));
        stitches = 0;
        for (const auto& group : element.embroider(nullptr, nullptr)) stitches += group.stitches.size();
        benchmark::DoNotOptimize(stitches);
    }
    state.SetComplexityN(static_cast<std::int64_t>(stitches));
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["us_per_stitch"] =
        benchmark::Counter(static_cast<double>(stitches) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double side(const benchmark::State& state) { return static_cast<double>(state.range(0)); }

void BM_Contour(benchmark::State& state) { embroider<FillStitch>(state, *fill_document(side(state), "contour_fill")); }
void BM_Guided(benchmark::State& state) { embroider<FillStitch>(state, *guided_document(side(state))); }
void BM_Meander(benchmark::State& state) { embroider<FillStitch>(state, *fill_document(side(state), "meander_fill")); }
void BM_Circular(benchmark::State& state) {
    embroider<FillStitch>(state, *fill_document(side(state), "circular_fill"));
}
void BM_LinearGradient(benchmark::State& state) { embroider<FillStitch>(state, *gradient_document(side(state))); }
void BM_Tartan(benchmark::State& state) { embroider<FillStitch>(state, *tartan_document(side(state))); }
void BM_Cross(benchmark::State& state) { embroider<FillStitch>(state, *fill_document(side(state), "cross_stitch")); }
void BM_Satin(benchmark::State& state) { embroider<SatinColumn>(state, *satin_document(side(state))); }
void BM_Ripple(benchmark::State& state) { embroider<Stroke>(state, *ripple_document(side(state))); }

// Sides in mm a doubling apart: 25 to 200 for the fills (the stitches grow with the area), 200 to
// 1600 for the strokes (they grow with the length). The fills run on worker threads, so the time
// is the process's.
void sizes(benchmark::internal::Benchmark* b, int smallest) {
    for (int side = smallest; side <= 8 * smallest; side *= 2) b->Arg(side);
    b->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
}
void fill_sizes(benchmark::internal::Benchmark* b) { sizes(b, 25); }
void stroke_sizes(benchmark::internal::Benchmark* b) { sizes(b, 200); }

BENCHMARK(BM_Contour)->Apply(fill_sizes);
BENCHMARK(BM_Guided)->Apply(fill_sizes);
BENCHMARK(BM_Meander)->Apply(fill_sizes);
BENCHMARK(BM_Circular)->Apply(fill_sizes);
BENCHMARK(BM_LinearGradient)->Apply(fill_sizes);
BENCHMARK(BM_Tartan)->Apply(fill_sizes);
BENCHMARK(BM_Cross)->Apply(fill_sizes);
BENCHMARK(BM_Satin)->Apply(stroke_sizes);
BENCHMARK(BM_Ripple)->Apply(stroke_sizes);

}  // namespace
