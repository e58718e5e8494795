// Stitching many strokes of one layer (or of the root), or many small fills, through the element pipeline
// (cache switched off), the way a command embroiders a flat design.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/document.h"
#include "lib/command_index.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/sew_ahead.h"
#include "lib/elements/stroke.h"
#include "lib/extensions/base.h"
#include "lib/geometry/geos.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// The elements in one layer, or (at_root) directly under the root as imported files have them.
std::unique_ptr<host::Document> document_of(const std::string& body, bool at_root) {
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(width="600" height="600" viewBox="0 0 600 600">)" +
        (at_root ? body : R"(<g inkscape:groupmode="layer" id="layer">)" + body + "</g>") + "</svg>");
}

std::unique_ptr<host::Document> layer_of_strokes(int count, bool at_root = false) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        const std::string y = std::to_string(i % 500);
        body += "<path id=\"p" + std::to_string(i) + "\" d=\"M 0 " + y + " C 30 " + y + " 60 " + y + " 100 " + y +
                "\" style=\"fill:none;stroke:#336699\"/>";
    }
    return document_of(body, at_root);
}

// Circles 2.4 mm across, with the default fill (tatami, with underlay): about 60 stitches each.
std::unique_ptr<host::Document> layer_of_small_fills(int count) {
    std::string body;
    for (int i = 0; i < count; ++i)
        body += "<circle id=\"c" + std::to_string(i) + "\" cx=\"" + std::to_string(6 + i % 50 * 11) + "\" cy=\"" +
                std::to_string(6 + i / 50 % 50 * 11) + "\" r=\"4.5\" style=\"fill:#336699;stroke:none\"/>";
    return document_of(body, false);
}

// Small shapes that are not convex, 2 to 3 mm across, at row angles 37 degrees apart: stars, L shapes,
// crescents and rings with a hole, in turn.
std::unique_ptr<host::Document> layer_of_small_shapes(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        const double x = 6 + i % 50 * 11, y = 6 + i / 50 % 50 * 11, r = 4.5;
        auto at = [&](double dx, double dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy) + " "; };
        std::string d;
        switch (i % 4) {
            case 0:
                d = "M ";
                for (int k = 0; k < 10; ++k) {
                    const double radius = k % 2 == 0 ? r : r * 0.45, angle = 3.14159265358979 * k / 5;
                    d += at(radius * std::cos(angle), radius * std::sin(angle));
                }
                d += "Z";
                break;
            case 1:
                d = "M " + at(-r, -r) + at(-r / 3, -r) + at(-r / 3, r / 3) + at(r, r / 3) + at(r, r) + at(-r, r) + "Z";
                break;
            case 2: d = "M " + at(-r, 0) + "A 4.5,4.5 0 1 1 " + at(r, 0) + "A 5.8,3.6 0 0 0 " + at(-r, 0) + "Z"; break;
            default:
                d = "M " + at(-r, 0) + "A 4.5,4.5 0 1 1 " + at(r, 0) + "A 4.5,4.5 0 1 1 " + at(-r, 0) + "Z M " +
                    at(-1.8, 0) + "A 1.8,1.8 0 1 0 " + at(1.8, 0) + "A 1.8,1.8 0 1 0 " + at(-1.8, 0) + "Z";
                break;
        }
        body += "<path id=\"s" + std::to_string(i) + "\" d=\"" + d + "\" korvanell:angle=\"" +
                std::to_string(i * 37 % 180) + "\" style=\"fill:#336699;fill-rule:evenodd;stroke:none\"/>";
    }
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:korvanell="http://korvanell.org/namespace" width="600" height="600" viewBox="0 0 600 600">)"
        R"(<g inkscape:groupmode="layer" id="layer">)" +
        body + "</g></svg>");
}

void switch_cache_off() {
    static const bool home = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("korvanell-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        global_settings().set("cache_size", 0);
        return true;
    }();
    (void)home;
}

template <class Element>
void embroider_all(benchmark::State& state, const host::Document& doc) {
    const auto nodes =
        doc.get_element_by_id("layer") ? doc.get_element_by_id("layer").children() : doc.root().children();
    std::size_t stitches = 0;
    // As a command holds it while it stitches a document: each element's commands are then
    // looked up in one index, not found by a walk of the whole document.
    const CommandIndexScope command_index(&doc);
    for (auto _ : state) {
        stitches = 0;
        for (const auto& node : nodes) {
            Element element(node);
            for (const auto& group : element.embroider(nullptr, nullptr)) stitches += group.stitches.size();
        }
        benchmark::DoNotOptimize(stitches);
    }
    state.SetComplexityN(state.range(0));
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations() * nodes.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void embroider_strokes(benchmark::State& state, bool at_root) {
    switch_cache_off();
    embroider_all<Stroke>(state, *layer_of_strokes(static_cast<int>(state.range(0)), at_root));
}

void BM_EmbroiderStrokes(benchmark::State& state) { embroider_strokes(state, false); }
BENCHMARK(BM_EmbroiderStrokes)->RangeMultiplier(4)->Range(250, 4000)->Unit(benchmark::kMillisecond)->Complexity();

// Every element's style looks for the document's style sheets among the root's children.
void BM_EmbroiderStrokesAtRoot(benchmark::State& state) { embroider_strokes(state, true); }
BENCHMARK(BM_EmbroiderStrokesAtRoot)->RangeMultiplier(4)->Range(250, 4000)->Unit(benchmark::kMillisecond)->Complexity();

// The fixed cost of a fill element: a small fill must not pay for more than its few rows.
void BM_EmbroiderSmallFills(benchmark::State& state) {
    switch_cache_off();
    embroider_all<FillStitch>(state, *layer_of_small_fills(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EmbroiderSmallFills)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

// A small fill as a command stitches it: after the element before it, which decides where it starts, and
// before the one after it, whose first stitch decides where it ends. Shapes that are not convex take the
// travel clamp's full path.
void BM_EmbroiderSmallShapesInOrder(benchmark::State& state) {
    switch_cache_off();
    const auto doc = layer_of_small_shapes(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<FillStitch>> elements;
    for (const auto& node : doc->get_element_by_id("layer").children())
        elements.push_back(std::make_unique<FillStitch>(node));
    const CommandIndexScope command_index(doc.get());
    std::size_t stitches = 0;
    for (auto _ : state) {
        // Fresh elements each time, as each run of the program reads its own.
        state.PauseTiming();
        for (auto& element : elements) element = std::make_unique<FillStitch>(element->node);
        state.ResumeTiming();
        const auto groups = stitch_groups_in_order(elements.size(), [&](std::size_t i, const StitchGroup* last,
                                                                        std::optional<std::size_t> next) {
            return elements[i]->embroider(last, next ? elements[*next].get() : nullptr);
        });
        stitches = 0;
        for (const auto& group : groups) stitches += group.stitches.size();
        benchmark::DoNotOptimize(stitches);
    }
    state.counters["stitches"] = static_cast<double>(stitches);
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations() * elements.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmbroiderSmallShapesInOrder)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills 20 mm across, each overlapping the next and in two pieces, as a command stitches them:
// one after the other (0), and with fills sewn ahead from where the one before them is foreseen
// to end (1). A fill's second piece is sewn ahead of its first in both.
void BM_EmbroiderOverlappingFills(benchmark::State& state) {
    switch_cache_off();
    std::string body;
    for (int i = 0; i < 12; ++i) {
        const double x = 10 + i % 4 * 60, y = 10 + i / 4 * 170;
        auto at = [&](double dx, double dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy) + " "; };
        body += "<path id=\"f" + std::to_string(i) + "\" d=\"M " + at(0, 0) + at(76, 0) + at(76, 76) + at(0, 76) +
                "Z M " + at(10, 90) + at(66, 90) + at(66, 146) + at(10, 146) + "Z\" style=\"fill:#336699\"/>";
    }
    const auto doc = document_of(body, false);
    const CommandIndexScope command_index(doc.get());
    std::size_t stitches = 0;
    for (auto _ : state) {
        // Fresh elements each time, as each run of the program reads its own.
        state.PauseTiming();
        std::vector<std::shared_ptr<EmbroideryElement>> elements;
        for (const auto& node : doc->get_element_by_id("layer").children())
            elements.push_back(std::make_shared<FillStitch>(node));
        state.ResumeTiming();
        SewingAhead sewing(elements, state.range(0) == 0 ? 0 : SewingAhead::default_depth());
        const auto groups = stitch_groups_in_order(elements.size(), [&](std::size_t i, const StitchGroup* last,
                                                                        std::optional<std::size_t>) {
            return sewing.embroider(i, last);
        });
        stitches = 0;
        for (const auto& group : groups) stitches += group.stitches.size();
        benchmark::DoNotOptimize(stitches);
    }
    state.counters["stitches"] = static_cast<double>(stitches);
}
BENCHMARK(BM_EmbroiderOverlappingFills)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The point of one small fill nearest to the next, as a fill asks for where it ends: a 32-gon
// beside another, by the pruned question (0) and the engine's whole comparison (1).
void BM_NearestPointToNextFill(benchmark::State& state) {
    auto ring = [](double cx) {
        std::vector<Point> points;
        for (int k = 0; k < 32; ++k)
            points.emplace_back(cx + 4.5 * std::cos(k * std::numbers::pi / 16),
                                5.7 + 4.5 * std::sin(k * std::numbers::pi / 16));
        std::vector<geos::Geometry> parts;
        parts.push_back(geos::Geometry::polygon(points));
        return geos::Geometry::multi_polygon(std::move(parts));
    };
    const geos::Geometry own = ring(5.7), next = ring(17);
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(geos::nearest_point_on(own, next));
        else
            benchmark::DoNotOptimize(own.nearest_points(next)[0]);
    }
}
BENCHMARK(BM_NearestPointToNextFill)->DenseRange(0, 1);

}  // namespace
