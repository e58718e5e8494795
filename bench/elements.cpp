// Stitching many strokes of one layer (or of the root) through the element pipeline (cache switched off),
// the way a command embroiders a flat design.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/document.h"
#include "lib/elements/stroke.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// The strokes in one layer, or (at_root) directly under the root as imported files have them.
std::unique_ptr<host::Document> layer_of_strokes(int count, bool at_root = false) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        const std::string y = std::to_string(i % 500);
        body += "<path id=\"p" + std::to_string(i) + "\" d=\"M 0 " + y + " C 30 " + y + " 60 " + y + " 100 " + y +
                "\" style=\"fill:none;stroke:#336699\"/>";
    }
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(width="600" height="600" viewBox="0 0 600 600">)" +
        (at_root ? body : R"(<g inkscape:groupmode="layer" id="layer">)" + body + "</g>") + "</svg>");
}

void embroider_strokes(benchmark::State& state, bool at_root) {
    static const bool home = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("korvanell-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        global_settings().set("cache_size", 0);
        return true;
    }();
    (void)home;
    auto doc = layer_of_strokes(static_cast<int>(state.range(0)), at_root);
    const auto nodes = at_root ? doc->root().children() : doc->get_element_by_id("layer").children();
    for (auto _ : state) {
        std::size_t stitches = 0;
        for (const auto& node : nodes) {
            Stroke stroke(node);
            for (const auto& group : stroke.embroider(nullptr, nullptr)) stitches += group.stitches.size();
        }
        benchmark::DoNotOptimize(stitches);
    }
    state.SetComplexityN(state.range(0));
}

void BM_EmbroiderStrokes(benchmark::State& state) { embroider_strokes(state, false); }
BENCHMARK(BM_EmbroiderStrokes)->RangeMultiplier(4)->Range(250, 4000)->Unit(benchmark::kMillisecond)->Complexity();

// Every element's style looks for the document's style sheets among the root's children.
void BM_EmbroiderStrokesAtRoot(benchmark::State& state) { embroider_strokes(state, true); }
BENCHMARK(BM_EmbroiderStrokesAtRoot)->RangeMultiplier(4)->Range(250, 4000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
