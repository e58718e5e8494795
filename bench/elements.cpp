// Stitching many strokes of one layer (or of the root), or many small fills, through the element pipeline
// (cache switched off), the way a command embroiders a flat design.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/document.h"
#include "lib/command_index.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/stroke.h"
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

}  // namespace
