// Document handling on large drawings: parsing with the id index, a full walk reading
// attributes, id lookups, copies placed into the tree, and writing. Each should grow
// linearly with the number of elements; compare the per-element times across sizes.
// The deep cases nest every element inside the one before: the same operations, the walk
// that picks the elements to stitch, and the styles of a path at every level must grow
// linearly with the depth too.

#include <benchmark/benchmark.h>

#include <string>

#include "host/document.h"
#include "host/style.h"
#include "lib/classification/nodes.h"

namespace {

std::string drawing(int groups) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace">)";
    for (int i = 0; i < groups; ++i) {
        const std::string n = std::to_string(i);
        s += "<g id=\"g" + n + "\" transform=\"translate(1,2)\"><path id=\"p" + n +
             "\" d=\"M 0,0 L 10,10\" korvanell:angle=\"45\"/></g>";
    }
    return s + "</svg>";
}

void BM_Parse(benchmark::State& state) {
    const std::string text = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(host::Document::parse(text));
    state.SetComplexityN(state.range(0));
}

void BM_WalkAndLookUp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto doc = host::Document::parse(drawing(n));
    for (auto _ : state) {
        size_t found = 0;
        doc->root().walk([&](host::Node node) {
            if (node.has_tag("svg:path") && node.get("korvanell:angle")) ++found;
            return true;
        });
        for (int i = 0; i < n; i += 7) found += doc->get_element_by_id("p" + std::to_string(i)) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

void BM_CopyIntoTreeAndWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = drawing(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = host::Document::parse(text);
        state.ResumeTiming();
        for (host::Node g : doc->root().children()) g.duplicate();
        benchmark::DoNotOptimize(doc->to_string());
    }
    state.SetComplexityN(state.range(0));
}

// `depth` nested groups, each holding a stroked path before the next group.
std::string deep_drawing(int depth) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace">)";
    for (int i = 0; i < depth; ++i) {
        const std::string n = std::to_string(i);
        s += "<g id=\"g" + n + "\" style=\"stroke:#" + std::string(i % 2 ? "ff0000" : "00ff00") + "\"><path id=\"p" +
             n + "\" d=\"M 0,0 L 10,10\" style=\"fill:none\"/>";
    }
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s + "</svg>";
}

void BM_DeepParseCopyAndWrite(benchmark::State& state) {
    const std::string text = deep_drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = host::Document::parse(text);
        host::Node top = doc->root().first_child();
        top.add_next(top.copy());
        benchmark::DoNotOptimize(doc->to_string());
    }
    state.SetComplexityN(state.range(0));
}

void BM_DeepIterateNodes(benchmark::State& state) {
    auto doc = host::Document::parse(deep_drawing(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(korvanell::iterate_nodes(doc->root()));
    state.SetComplexityN(state.range(0));
}

void BM_DeepCascadedStyles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto doc = host::Document::parse(deep_drawing(n));
    std::vector<host::Node> paths;
    for (int i = 0; i < n; ++i) paths.push_back(doc->get_element_by_id("p" + std::to_string(i)));
    for (auto _ : state) {
        // A change to the document, as each stitching run starts from a freshly read one.
        doc->root().set("data-run", std::to_string(state.iterations()));
        size_t red = 0;
        for (const host::Node& p : paths) red += host::cascaded_style(p).get("stroke") == "#ff0000";
        benchmark::DoNotOptimize(red);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Parse)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WalkAndLookUp)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CopyIntoTreeAndWrite)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK(BM_DeepParseCopyAndWrite)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DeepIterateNodes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DeepCascadedStyles)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
