// Commands of every element of a flat layer of strokes (every eighth with a trim command):
// looked up with a walk of the document per element, looked up from one index, and the
// whole layer stitched both ways (cache switched off).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/command_index.h"
#include "lib/commands.h"
#include "lib/extensions/base.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

// Builds `count` curved strokes directly under the layer. Each command sits in a `g` of its own
// beside the strokes: a connector path whose start names the `use` of the trim symbol and whose
// end names the stroke. Since the connector is nested, strokes() does not pick it up.
std::unique_ptr<host::Document> layer_of_strokes(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        // The height wraps at 500 to stay inside the 600-unit view box, so stroke 500 lies exactly
        // on stroke 0.
        const std::string n = std::to_string(i), y = std::to_string(i % 500);
        body += "<path id=\"p" + n + "\" d=\"M 0 " + y + " C 30 " + y + " 60 " + y + " 100 " + y +
                "\" style=\"fill:none;stroke:#336699\"/>";
        // Strokes 0, 8, 16 and so on get a trim, which makes count / 8 rounded up; lookups()
        // checks against that number.
        if (i % 8 == 0) {
            body += "<g id=\"g" + n + "\"><path id=\"c" + n +
                    "\" d=\"M 0,0 10,10\" style=\"fill:none;stroke:#000\" "
                    "inkscape:connection-start=\"#u" +
                    n + "\" inkscape:connection-end=\"#p" + n +
                    "\"/>"
                    "<use id=\"u" +
                    n + "\" xlink:href=\"#korvanell_trim\"/></g>";
        }
    }
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="600" height="600" viewBox="0 0 600 600">)"
        R"(<defs><symbol id="korvanell_trim"><path d="M 0,0 1,1"/></symbol></defs>)"
        R"(<g inkscape:groupmode="layer" id="layer">)" +
        body + "</g></svg>");
}

// Runs its body once per process, however many benchmarks call it, because the work is the
// initialiser of a static.
void switch_cache_off() {
    static const bool done = [] {
        // The process id keeps concurrent runs in separate directories. HOME has to change before
        // global_settings() is called below, so that anything resolved through HOME lands here and
        // not in the user's own directory.
        const auto dir = std::filesystem::temp_directory_path() / ("korvanell-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        global_settings().set("cache_size", 0);
        return true;
    }();
    (void)done;
}

// Takes direct children only, so the result holds exactly the generated strokes.
std::vector<host::Node> strokes(const host::Document& doc) {
    std::vector<host::Node> out;
    for (const host::Node& n : doc.get_element_by_id("layer").children())
        if (n.has_tag("svg:path")) out.push_back(n);
    return out;
}

void lookups(benchmark::State& state, bool indexed) {
    auto doc = layer_of_strokes(static_cast<int>(state.range(0)));
    const auto nodes = strokes(*doc);
    for (auto _ : state) {
        // The scope lives for one round, so making and dropping the index is part of the measured
        // time.
        std::optional<CommandIndexScope> scope;
        if (indexed) scope.emplace(doc.get());
        std::size_t found = 0;
        for (const auto& node : nodes) found += find_commands(node).size();
        // One command is expected per started group of eight: 1000 strokes give 125 + 0, while
        // 1001 would give 125 + 1.
        if (found != nodes.size() / 8 + (nodes.size() % 8 != 0)) state.SkipWithError("wrong number of commands");
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

void BM_FindCommandsScan(benchmark::State& state) { lookups(state, false); }
void BM_FindCommandsIndexed(benchmark::State& state) { lookups(state, true); }

// The command that stitches the document; it only lends its stitching entry point here.
class Stitcher : public KorvanellExtension {
public:
    // Empty because stitching() calls elements_to_stitch_groups() directly.
    void effect() override {}
};

void stitching(benchmark::State& state, bool indexed) {
    // Must come before the timed loop, or later rounds could be answered from the cache instead of
    // being stitched.
    switch_cache_off();
    Stitcher stitcher;
    stitcher.document = layer_of_strokes(static_cast<int>(state.range(0)));
    const auto nodes = iterate_nodes(stitcher.svg());
    for (auto _ : state) {
        // Elements are made anew each round, so nothing an element keeps from one round can
        // shorten the next.
        const auto elements = nodes_to_elements(nodes);
        std::vector<StitchGroup> groups;
        if (indexed) {
            groups = stitcher.elements_to_stitch_groups(elements);
        } else {
            // The same loop without the index: every element walks the document.
            groups = stitch_groups_in_order(elements.size(), [&](std::size_t i, const StitchGroup* last,
                                                                 std::optional<std::size_t> next) {
                // The last element has no successor and gets a null pointer.
                return elements[i]->embroider(last, next ? &*elements[*next] : nullptr);
            });
        }
        benchmark::DoNotOptimize(groups.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_StitchLayerScan(benchmark::State& state) { stitching(state, false); }
void BM_StitchLayerIndexed(benchmark::State& state) { stitching(state, true); }

// The walk per element needs minutes at 16,000 strokes: one round is enough to see it.
BENCHMARK(BM_FindCommandsScan)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// Sizes grow four-fold, so linear cost shows as about four times the time per step and quadratic
// cost as about sixteen.
BENCHMARK(BM_FindCommandsIndexed)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_StitchLayerScan)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StitchLayerIndexed)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
